#pragma once

#include "features/screens/page_work.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace orbvane {

class AppButton;
class AppLocalizations;
class Executors;
class LinkifiedText;
class Platform;

// A text file's page: for an Internet Shortcut with an address, a "Go to
// link" button that opens it; below, the text with its links, scrolling.
// As a plain view it reads a file known as text (its failure shown as
// text); as the auto view it shows FALLBACK for a file that is not text.
// Reading (at most 1 MiB) runs off the event loop.
class TextFileView : public QWidget, public PageWork {
    Q_OBJECT
public:
    enum class Mode { plain, autoDetect };

    TextFileView(QString path, Mode mode, Executors& executors, Platform& platform, const AppLocalizations& texts,
                 QWidget* fallback = nullptr, QWidget* parent = nullptr);

    // The shown text, none while reading or when the fallback shows.
    std::optional<QString> shownText() const { return _text; }
    // The shortcut's address of the "Go to link" button, none without it.
    std::optional<QString> goToLink() const { return _goToLink; }
    // While the file is read.
    bool pageWorkPending() const override { return !_read; }

signals:
    void shown();

private:
    void show(const std::optional<QString>& text);
    // The part of the path after the last "/" or "\".
    QString nameOfText() const;

    QString _path;
    Platform& _platform;
    QStackedWidget* _pages;
    QPointer<QWidget> _fallback;
    AppButton* _openLink;
    LinkifiedText* _body;
    std::optional<QString> _text;
    bool _read = false;
    std::optional<QString> _goToLink;
};

} // namespace orbvane
