/*
 * Checks which button nearestInDirection picks when asked for a step left, right, up or down from
 * another. The fixture builds one page of seven named buttons and a label and hides f; from()
 * looks the start up by name, runs the search over that page and gives back the text of the button
 * found, or "edge" for none. The tests compare that text with the name they expect, so a button's
 * text and its key in the map have to match.
 */
#include "features/widgets/arrow_focus_nav.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <map>

using namespace orbvane;

namespace {

// Declared in this order, left to down print as 0 to 3 in the failure trace.
enum class FocusDirection { left, right, up, down };

} // namespace

namespace {

// Controls at fixed places in a 400×300 page:
//
//   a(10,10)    b(150,10)   c(290,10)
//   d(10,120)               e(290,120)  (hidden: f at 150,120; label g)
//               h(150,230)
class DirectionalFocusTest : public ::testing::Test {
protected:
    DirectionalFocusTest()
    {
        page.resize(400, 300);
        for (const auto& [name, x, y] : std::initializer_list<std::tuple<const char*, int, int>>{{"a", 10, 10},
                                                                                                 {"b", 150, 10},
                                                                                                 {"c", 290, 10},
                                                                                                 {"d", 10, 120},
                                                                                                 {"e", 290, 120},
                                                                                                 {"f", 150, 120},
                                                                                                 {"h", 150, 230}}) {
            auto* button = new QPushButton(QString::fromLatin1(name), &page);
            button->setGeometry(x, y, 100, 40);
            buttons[name] = button;
        }
        auto* label = new QLabel(QStringLiteral("g"), &page);
        label->setGeometry(150, 170, 100, 40);
        // A child is visible in Qt only while its page is; buttons made before this call appear
        // with it, so f has to be hidden by itself.
        page.show();
        buttons["f"]->hide();
    }

    QString from(const char* name, FocusDirection direction)
    {
        // Qt's y axis grows downwards, so up is -1 and down is +1.
        static const std::map<FocusDirection, QPointF> kSteps{{FocusDirection::left, {-1, 0}},
                                                              {FocusDirection::right, {1, 0}},
                                                              {FocusDirection::up, {0, -1}},
                                                              {FocusDirection::down, {0, 1}}};
        QWidget* next = nearestInDirection(*buttons[name], focusableControlsIn(page), kSteps.at(direction), page);
        return next ? qobject_cast<QPushButton*>(next)->text() : QStringLiteral("edge");
    }

    QWidget page;
    std::map<std::string, QPushButton*> buttons;
};

} // namespace

TEST_F(DirectionalFocusTest, GoesToTheNearestControlOnThatSideSharingTheRowFirst)
{
    // To the left of c stand b, 40 pixels from its edge, and a, 180 away, so b wins. d has nothing
    // straight below it and gets h, further to the right.
    const QList<std::tuple<const char*, FocusDirection, const char*>> cases{
        {"c", FocusDirection::left, "b"},     {"b", FocusDirection::left, "a"},  {"a", FocusDirection::left, "edge"},
        {"a", FocusDirection::right, "b"},    {"e", FocusDirection::left, "d"}, // past the hidden f, on its own row
        {"h", FocusDirection::left, "d"}, // no control on h's row: the nearest to the left
        {"b", FocusDirection::down, "h"}, // the label and the hidden f take no focus
        {"h", FocusDirection::up, "b"},       {"a", FocusDirection::up, "edge"}, {"d", FocusDirection::down, "h"},
        {"e", FocusDirection::right, "edge"},
    };
    for (const auto& [start, direction, expected] : cases) {
        SCOPED_TRACE(std::string(start) + " " + std::to_string(static_cast<int>(direction)));
        EXPECT_EQ(from(start, direction), QString::fromLatin1(expected));
    }
}

TEST_F(DirectionalFocusTest, SkipsDisabledControls)
{
    // With b enabled this step gives b, as in the table above; disabled, it drops out and a, next
    // on the row, is reached.
    buttons["b"]->setEnabled(false);
    EXPECT_EQ(from("c", FocusDirection::left), "a");
}
