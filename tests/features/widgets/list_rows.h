#pragma once

#include "features/widgets/app_icons.h"
#include "features/widgets/row_list_model.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbvane::test {

// One row of the test lists, with every field a list tile shows.
struct TestRow {
    QString key;
    QString title;
    QString subtitle;
    std::optional<AppIcons::Name> icon;
    QString thumbnailPath;
    QDateTime modified;
    QString trailingText;
    std::optional<AppIcons::Name> trailingIcon;
    bool enabled = true;
    bool header = false;

    friend bool operator==(const TestRow&, const TestRow&) = default;
};

TestRow item(const QString& title, const QString& subtitle = QString());
TestRow header(const QString& title);

// A RowListModel over ROWS, each role from its field.
RowListModel<TestRow>* makeRowModel(const QList<TestRow>& rows, QObject* parent);

} // namespace orbvane::test
