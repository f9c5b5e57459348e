/*
 * Opens modal overlays on a KitStage window and drives them with Qt mouse and key events, checking
 * their geometry, their focus and the answer they give. Presenting an overlay puts it on screen at
 * once and hands back a task; openOverlay then finds the widget in the stage's window. The test
 * acts on the overlay until it is answered, dismissed or destroyed, and only then moves the task
 * into runTask to read the result. Many key presses go to the application's focus widget, so they
 * also depend on the overlay having taken focus. The closing test grabs four overlays in both
 * themes.
 */
#include "core/i18n/locale_tag.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_button.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/qr_code_view.h"
#include "features/widgets/qr_dialog.h"
#include "features/widgets/switch_tile.h"
#include "features/widgets/tv_key.h"
#include "features/widgets/tv_keyboard_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/kit_stage.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace orbvane;
using orbvane::test::KitStage;
using orbvane::test::runTask;

namespace {

// Pins the language, so expected texts can be read from the same catalogue the overlays get,
// whatever the machine's locale.
AppLocalizations english()
{
    return lookupAppLocalizations(LocaleTag::parse(QStringLiteral("en")));
}

// Handles pending events first, so that posted layout and focus changes have taken effect before
// the test looks. The search goes through the whole tree below the window and gives null when
// there is no T, which is why most callers assert on the result.
template <typename T>
T* openOverlay(KitStage& stage)
{
    QApplication::processEvents();
    return stage.window().findChild<T*>();
}

AlertDialog::Texts askTexts()
{
    return {QStringLiteral("Delete server?"), QStringLiteral("The server and its settings are removed."),
            QStringLiteral("Cancel"), QStringLiteral("Delete")};
}

} // namespace

// --- dialog card -----------------------------------------------------------

// A dialog's title heads it at the page's leading side whatever its script:
// a Latin name stands at the right in a right-to-left page, Arabic at the
// left in a left-to-right one.
TEST(DialogCard, TitleFollowsThePageNotItsScript)
{
    // Page direction and script vary independently, so a title that followed its own script would
    // fail the two mixed cases. The last field says whether the title's ink belongs in the right
    // half.
    struct Case {
        Qt::LayoutDirection page;
        QString title;
        bool right;
    };
    for (const Case& c : {Case{Qt::RightToLeft, QStringLiteral("Pixel 8"), true},
                          Case{Qt::RightToLeft, QStringLiteral("\u062e\u0627\u062f\u0645\u064a"), true},
                          Case{Qt::LeftToRight, QStringLiteral("Pixel 8"), false},
                          Case{Qt::LeftToRight, QStringLiteral("\u062e\u0627\u062f\u0645\u064a"), false}}) {
        KitStage stage(AppTheme::light(), QSize(400, 300));
        stage.page().setLayoutDirection(c.page);
        auto* card = new DialogCard(c.title, &stage.page());
        card->setGeometry(0, 0, 400, 200);
        card->show();
        QApplication::processEvents();
        auto* title = card->findChild<QLabel*>(QStringLiteral("dialogTitle"));
        ASSERT_NE(title, nullptr);
        const QImage image = title->grab().toImage();
        // The middle of the top row stands for the background. Every pixel that differs from it,
        // smoothed glyph edges included, counts as ink, so the title must not touch this point or
        // cross the middle of its label.
        const QRgb ground = image.pixel(image.width() / 2, 0);
        int left = 0;
        int right = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != ground)
                    (x < image.width() / 2 ? left : right) += 1;
            }
        }
        // Both checks are needed. A blank label counts 0/0: this line alone would pass it in the
        // left-hand cases, and the next line alone would pass it in the right-hand ones.
        EXPECT_EQ(right > 0 && left == 0, c.right) << c.title.toStdString() << " " << left << "/" << right;
        EXPECT_EQ(left > 0 && right == 0, !c.right) << c.title.toStdString() << " " << left << "/" << right;
    }
}

// --- alert dialog ---------------------------------------------------------

// The action has the focus, so Return confirms; cancel, Escape and a tap on
// the scrim answer no.
TEST(AlertDialog, AnswersYesOnlyForItsAction)
{
    enum class Answer { Action, Return, Cancel, Escape, Scrim };
    struct Case {
        Answer answer;
        bool expected;
    };
    for (const Case& c : {Case{Answer::Action, true}, Case{Answer::Return, true}, Case{Answer::Cancel, false},
                          Case{Answer::Escape, false}, Case{Answer::Scrim, false}}) {
        KitStage stage;
        // The task runs up to its first wait as soon as it is called, so the dialog can be found
        // and answered before anything awaits it.
        auto question = AlertDialog::ask(&stage.page(), askTexts());
        auto* dialog = openOverlay<AlertDialog>(stage);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->actionButton()->hasFocus());
        // The dialog widget covers the whole window, not just its card. That is why the scrim case
        // can click the dialog itself near a corner, at (2, 2).
        EXPECT_EQ(dialog->geometry(), stage.window().rect());
        switch (c.answer) {
        case Answer::Action:
            QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
            break;
        case Answer::Return:
            // The key goes to whatever has focus, as a real press would, so this also fails if the
            // action button lost it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case Answer::Cancel:
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            break;
        case Answer::Escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Answer::Scrim:
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
            break;
        }
        // A failure prints the case as its position in the enum, for example 3 for Escape.
        EXPECT_EQ(runTask(std::move(question)), c.expected) << static_cast<int>(c.answer);
    }
}

// Tab stays inside the dialog: the page's field under it never gets focus.
TEST(AlertDialog, KeepsFocusInsideWhileOpen)
{
    KitStage stage;
    auto* field = new QLineEdit(&stage.page());
    field->show();
    // The field has to hold the focus before the dialog opens, or there would be nothing to give
    // back at the end.
    field->setFocus();
    auto question = AlertDialog::ask(&stage.page(), askTexts());
    auto* dialog = openOverlay<AlertDialog>(stage);
    // Five presses outnumber the cancel and action buttons, so a tab order that ran on into the
    // page would show itself.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(question)));
    // Focus goes back where it was.
    EXPECT_TRUE(field->hasFocus());
}

// A dialog torn down with its window still answers (no), so nobody awaits
// it forever.
TEST(AlertDialog, AnswersNoWhenDestroyedUnanswered)
{
    // Held by pointer so the test can destroy the window while the task, a local of its own, lives
    // on.
    auto stage = std::make_unique<KitStage>();
    auto question = AlertDialog::ask(&stage->page(), askTexts());
    // Takes the page and the open dialog down with the window. No button was pressed, so the
    // answer below can only come from the teardown.
    stage.reset();
    EXPECT_FALSE(runTask(std::move(question)));
}

// --- bottom sheet ---------------------------------------------------------

// The sheet sits at the bottom, at most 640 wide and 9/16 of the window
// high, and ends with what its content ends it with.
TEST(BottomSheet, RisesFromTheBottomWithinItsCaps)
{
    // Large enough for both caps to take hold: 900 is wider than 640, and the content's 2000 is
    // far more than 9/16 of 800.
    KitStage stage(AppTheme::light(), QSize(900, 800));
    auto* content = new QWidget;
    content->setMinimumHeight(2000);
    auto* button = new AppButton(AppButton::Kind::Filled, QStringLiteral("Pick"), content);
    auto closed = BottomSheet::present(&stage.page(), content);
    auto* sheet = openOverlay<BottomSheet>(stage);
    ASSERT_NE(sheet, nullptr);
    const QRect panel = sheet->panelRect();
    // The width is capped at 640 and centred, (900 - 640) / 2 = 130 from the left. The height is
    // 800 * 9 / 16 = 450, so the top lies at 350.
    EXPECT_EQ(panel, QRect(130, 800 - 450, 640, 450));
    // The content is taller than the cap: it scrolls inside the sheet,
    // ending above the window's edge.
    EXPECT_TRUE(panel.contains(content->parentWidget()->mapTo(sheet, QPoint(0, 0))));
    // A scroll area makes its content a child of its viewport, so the content's parent is the part
    // that stays put while the content scrolls.
    const QWidget* viewport = content->parentWidget();
    // The viewport's lower edge may reach 784 at most, which leaves 16 pixels free under it.
    EXPECT_LE(viewport->mapTo(sheet, QPoint(0, viewport->height())).y(), 800 - 16);
    // The sheet is the connection's context, so the connection ends with the sheet and the lambda
    // can't run on a dead pointer. The value given to finish() is what the task returns.
    QObject::connect(button, &AppButton::clicked, sheet, [sheet] { sheet->finish(QStringLiteral("picked")); });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(closed)).toString(), QStringLiteral("picked"));
}

// Content whose height for the sheet's width comes out below its own
// minimum (a line in a script whose fallback font runs taller) still fits
// whole: the scroll area would not squeeze it, it would scroll.
TEST(BottomSheet, IsAtLeastAsTallAsItsContentsMinimum)
{
    // Claims a height of 100 for any width but a minimum of 150. A sheet that trusted
    // heightForWidth() alone would be 36 + 100 + 16 = 152 high and would have to scroll. The right
    // height is 202, well below the cap of 450.
    class Understated : public QWidget {
    public:
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int) const override { return 100; }
        QSize sizeHint() const override { return {200, 100}; }
        QSize minimumSizeHint() const override { return {200, 150}; }
    };
    KitStage stage(AppTheme::light(), QSize(400, 800));
    auto* content = new Understated;
    auto closed = BottomSheet::present(&stage.page(), content);
    auto* sheet = openOverlay<BottomSheet>(stage);
    ASSERT_NE(sheet, nullptr);
    // The handle's band, the content, the room under it.
    EXPECT_EQ(sheet->panelRect().height(), 36 + 150 + 16);
    // Two steps up from the content: first the viewport, then the scroll area that owns the bar.
    auto* scroll = qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    // Ends the sheet with an empty value so that the task can complete; the result doesn't matter
    // here.
    sheet->finish(QVariant());
    runTask(std::move(closed));
}

// Rows whose height follows their width (a switch with a long wrapping
// line, wrapping text) ask, at their own natural widths, for more than they
// take in the sheet: the sheet is as tall as the rows laid out at its width,
// shows no scroll bar and leaves no gaps between them; rows added later grow
// it.
TEST(BottomSheet, FitsRowsThatWrapWithoutScrollingOrGaps)
{
    // At 400 the window is narrower than the 640 cap, which makes the long lines wrap.
    KitStage stage(AppTheme::light(), QSize(400, 800));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    const QString line =
        QStringLiteral("Others can open and download files, but cannot modify, upload or delete them.");
    auto* tile = new SwitchTile(QStringLiteral("View only"), line);
    column->addWidget(tile);
    auto* note = new QLabel(line + QLatin1Char(' ') + line);
    note->setWordWrap(true);
    column->addWidget(note);
    auto closed = BottomSheet::present(&stage.page(), content);
    auto* sheet = openOverlay<BottomSheet>(stage);
    ASSERT_NE(sheet, nullptr);
    auto* scroll = qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    // Guards the test's own premise. If the rows' minimum were no larger than their height at the
    // sheet's width, a sheet sized by the minimum would pass as well and the checks below would
    // prove nothing.
    ASSERT_GT(content->minimumSizeHint().height(), column->totalHeightForWidth(content->width()))
        << "the rows ask for more than they take";
    // Counts passes. The first measures the tile and the note, the second the same two plus the
    // tile added at the end of the first; the tile added by the second pass is not measured.
    for (int rows = 1; rows <= 2; ++rows) {
        // Adding a row only posts a layout request. It has to be handled before measuring, or the
        // second pass would see the old heights.
        QApplication::processEvents();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << rows;
        EXPECT_EQ(content->height(), column->totalHeightForWidth(content->width())) << rows;
        EXPECT_EQ(sheet->panelRect().height(), 36 + content->height() + 16) << rows;
        // QRect::bottom() is the last pixel row inside the tile, so 1 leads to the first one below
        // it and 8 is the column's spacing. A stretched row would push the note further down.
        EXPECT_EQ(note->y(), tile->geometry().bottom() + 1 + 8) << rows;
        column->addWidget(new SwitchTile(QStringLiteral("Sync"), line));
    }
    sheet->finish(QVariant());
    runTask(std::move(closed));
}

// A drag down by more than a third of its height dismisses it; a shorter
// one lets it spring back.
TEST(BottomSheet, DismissesOnALongDragDown)
{
    KitStage stage(AppTheme::light(), QSize(400, 800));
    auto* content = new QWidget;
    content->setMinimumHeight(300);
    auto closed = BottomSheet::present(&stage.page(), content);
    auto* sheet = openOverlay<BottomSheet>(stage);
    // Half of the 36 pixel band above the content, in the middle of the 400 wide window.
    const QPoint handle(200, sheet->panelRect().top() + 18);
    // Taken before any drag, since both distances are parts of it. With 352, a quarter is 88 and a
    // half is 176, on either side of the third at about 117.
    const int height = sheet->panelRect().height();
    EXPECT_EQ(height, 36 + 300 + 16);

    QTest::mousePress(sheet, Qt::LeftButton, {}, handle);
    // Built by hand to say that the left button is held during the move: no button changes, but
    // the left one is down. The local position carries the distance; the global one stays at the
    // handle.
    QMouseEvent shortMove(QEvent::MouseMove, handle + QPoint(0, height / 4), sheet->mapToGlobal(handle), Qt::NoButton,
                          Qt::LeftButton, {});
    QApplication::sendEvent(sheet, &shortMove);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, handle + QPoint(0, height / 4));
    // Checked after the release, because it is the release that settles whether a drag dismisses
    // or springs back.
    EXPECT_FALSE(sheet->isFinished());
    // 799 is the last pixel row of a window 800 high, so the sheet is flush with the edge again
    // and not left 88 lower.
    EXPECT_EQ(sheet->panelRect().bottom(), 799);

    // The handle's position still holds because the sheet has sprung back to where it was
    // measured.
    QTest::mousePress(sheet, Qt::LeftButton, {}, handle);
    QMouseEvent longMove(QEvent::MouseMove, handle + QPoint(0, height / 2), sheet->mapToGlobal(handle), Qt::NoButton,
                         Qt::LeftButton, {});
    QApplication::sendEvent(sheet, &longMove);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, handle + QPoint(0, height / 2));
    // A dismissed sheet gives an invalid QVariant, which tells it apart from one its content ended
    // with a value.
    EXPECT_FALSE(runTask(std::move(closed)).isValid());
}

// --- QR dialog ------------------------------------------------------------

TEST(QrDialog, ShowsTheCodeAndClosesOnDone)
{
    KitStage stage(AppTheme::dark(), QSize(400, 700));
    const AppLocalizations l10n = english();
    auto shown = showQrDialog(&stage.page(), QStringLiteral("https://example.org/s/abc"),
                              QStringLiteral("Scan with the other device"), QStringLiteral("Share link"), l10n);
    auto* dialog = openOverlay<QrDialog>(stage);
    ASSERT_NE(dialog, nullptr);
    // The view keeps its code as an optional, empty when the payload could not be encoded, so this
    // shows that the link fitted.
    ASSERT_TRUE(dialog->codeView()->code().has_value());
    EXPECT_EQ(dialog->codeView()->size(), QSize(244, 244));
    EXPECT_EQ(dialog->doneButton()->text(), l10n.familyDone());
    EXPECT_TRUE(dialog->doneButton()->hasFocus());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("qrCaption"))->text(),
              QStringLiteral("Scan with the other device"));
    // Done has the focus, so Return presses it without the test naming the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    runTask(std::move(shown));
    // Lets any deletion still pending go through before the window is searched for a leftover
    // dialog.
    QApplication::processEvents();
    EXPECT_EQ(stage.window().findChild<QrDialog*>(), nullptr);
}

// The code's three finder patterns sit in three corners, dark on white, in
// either theme.
TEST(QrCodeView, DrawsDarkModulesOnWhite)
{
    const QrCode code = QrCode::encode("orbvane");
    // 21 modules a side is the smallest QR code, version 1. The corners below depend on it: a
    // finder pattern is 7 wide, so the far ones start at 21 - 7 = 14.
    EXPECT_EQ(code.size(), 21);
    for (const QPoint& corner : {QPoint(0, 0), QPoint(14, 0), QPoint(0, 14)}) {
        EXPECT_TRUE(code.isDark(corner.x(), corner.y()));
        // One module in from the corner is the pattern's light ring; three in is the centre of its
        // dark core.
        EXPECT_FALSE(code.isDark(corner.x() + 1, corner.y() + 1));
        EXPECT_TRUE(code.isDark(corner.x() + 3, corner.y() + 3));
    }

    // The view stands alone, with no stage or theme around it, so black and white have to be its
    // own colours.
    QrCodeView view("orbvane");
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 20).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(image.pixelColor(6, 6).rgb(), QColor(Qt::white).rgb());
}

// A payload too long for any QR code is said so, not drawn half.
TEST(QrCodeView, SaysWhyAPayloadDoesNotFit)
{
    // An empty payload is refused too, not turned into an empty code.
    EXPECT_THROW(QrCode::encode(QByteArray()), QrEncodeError);
    // The largest QR code holds 2953 bytes, so 5000 can't fit at any size or error correction
    // level.
    EXPECT_THROW(QrCode::encode(QByteArray(5000, 'a')), QrEncodeError);
    // Unlike encode(), the view does not throw: it stays without a code and keeps the reason as
    // text.
    QrCodeView view(QByteArray(5000, 'a'));
    EXPECT_FALSE(view.code().has_value());
    EXPECT_TRUE(view.error().contains(QStringLiteral("too long"))) << view.error().toStdString();
}

// --- on-screen keyboard ---------------------------------------------------

class TvKeyboardTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so no keyboard, text or focus carries over.
    KitStage stage{AppTheme::light(), QSize(800, 700)};
    AppLocalizations l10n = english();

    // The task goes out through a reference because the caller needs both it and the widget: the
    // keyboard to type on, the task to read the result from. Each test has to end the keyboard by
    // a button or finish() before it runs the task.
    TvKeyboardScreen* open(QCoro::Task<std::optional<QString>>& task, const QString& initial, bool obscure = false)
    {
        task = showTvKeyboard(&stage.page(), initial, obscure, QStringLiteral("Password"), l10n);
        return openOverlay<TvKeyboardScreen>(stage);
    }
};

TEST_F(TvKeyboardTest, TypesShiftedUntilShiftIsPressedAgain)
{
    QCoro::Task<std::optional<QString>> task;
    TvKeyboardScreen* keyboard = open(task, QString());
    EXPECT_EQ(keyboard->shiftKey()->text(), QStringLiteral("Aa"));
    QTest::mouseClick(keyboard->shiftKey(), Qt::LeftButton);
    EXPECT_TRUE(keyboard->isShifted());
    EXPECT_EQ(keyboard->shiftKey()->text(), QStringLiteral("aA"));
    // Keys are looked up by the character they type at the moment, so "Q" is there only while
    // shift is on and "q" only while it is off.
    ASSERT_NE(keyboard->key(QStringLiteral("Q")), nullptr);
    QTest::mouseClick(keyboard->key(QStringLiteral("Q")), Qt::LeftButton);
    QTest::mouseClick(keyboard->key(QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(keyboard->text(), QStringLiteral("Q1"));
    // Shift is a lock: neither a letter nor a digit releases it.
    EXPECT_TRUE(keyboard->isShifted());
    QTest::mouseClick(keyboard->shiftKey(), Qt::LeftButton);
    QTest::mouseClick(keyboard->key(QStringLiteral("q")), Qt::LeftButton);
    QTest::mouseClick(keyboard->spaceKey(), Qt::LeftButton);
    EXPECT_EQ(keyboard->text(), QStringLiteral("Q1q "));
    QTest::mouseClick(keyboard->doneButton(), Qt::LeftButton);
    // The text comes back as typed, with its trailing space.
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QStringLiteral("Q1q ")));
}

TEST_F(TvKeyboardTest, BackspaceRemovesTheLastCharacterAndLeavesAnEmptyTextAlone)
{
    QCoro::Task<std::optional<QString>> task;
    TvKeyboardScreen* keyboard = open(task, QStringLiteral("ab"));
    QTest::mouseClick(keyboard->backspaceKey(), Qt::LeftButton);
    EXPECT_EQ(keyboard->text(), QStringLiteral("a"));
    QTest::mouseClick(keyboard->backspaceKey(), Qt::LeftButton);
    // The second press emptied the text, so this one has nothing to remove.
    QTest::mouseClick(keyboard->backspaceKey(), Qt::LeftButton);
    EXPECT_EQ(keyboard->text(), QString());
    // For an empty text the display holds a single space, so the display can't be used to tell
    // what was typed.
    EXPECT_EQ(keyboard->displayText(), QStringLiteral(" "));
    // Done with no text gives the empty text, not nothing.
    QTest::mouseClick(keyboard->doneButton(), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QString()));
}

TEST_F(TvKeyboardTest, CancelGivesNothingEvenAfterTyping)
{
    QCoro::Task<std::optional<QString>> task;
    TvKeyboardScreen* keyboard = open(task, QStringLiteral("secret"));
    QTest::mouseClick(keyboard->key(QStringLiteral("x")), Qt::LeftButton);
    EXPECT_EQ(keyboard->cancelButton()->text(), l10n.myServerCancel());
    QTest::mouseClick(keyboard->cancelButton(), Qt::LeftButton);
    // Neither the typed text nor the initial one comes back. Callers can tell a cancel from an
    // empty text, which is an optional that holds a value.
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(TvKeyboardTest, ObscuredTextShowsOneDotPerCharacterAndTheCaret)
{
    QCoro::Task<std::optional<QString>> task;
    TvKeyboardScreen* keyboard = open(task, QStringLiteral("abc"), true);
    EXPECT_EQ(keyboard->displayText(), QStringLiteral("•••|"));
    // The label has to show the masked form as well, or the password would be readable on screen.
    EXPECT_EQ(keyboard->findChild<QLabel*>(QStringLiteral("tvKeyboardDisplay"))->text(), QStringLiteral("•••|"));
    keyboard->finish();
    runTask(std::move(task));
}

// The symbol layout replaces the letters, its first key of the second row
// is the at sign; the layout key reads "#+=" for letters and the
// catalogue's "ABC" for symbols.
TEST_F(TvKeyboardTest, SwitchesBetweenLetterAndSymbolLayouts)
{
    QCoro::Task<std::optional<QString>> task;
    TvKeyboardScreen* keyboard = open(task, QString());
    EXPECT_TRUE(keyboard->key(QStringLiteral("q"))->hasFocus());
    EXPECT_EQ(keyboard->layoutKey()->text(), QStringLiteral("#+="));
    EXPECT_EQ(keyboard->spaceKey()->text(), l10n.miscKeyboardSpace());
    EXPECT_EQ(keyboard->backspaceKey()->text(), QStringLiteral("⌫"));
    QTest::mouseClick(keyboard->layoutKey(), Qt::LeftButton);
    EXPECT_TRUE(keyboard->isSymbolLayout());
    EXPECT_EQ(keyboard->layoutKey()->text(), l10n.miscKeyboardLetters());
    // key() gives null for a character the current layout lacks, so look keys up again after a
    // switch.
    EXPECT_EQ(keyboard->key(QStringLiteral("q")), nullptr);
    for (const char* symbol : {"+", "\\", "\"", "<", ">", "`"}) {
        EXPECT_NE(keyboard->key(QString::fromUtf8(symbol)), nullptr) << symbol;
    }
    QTest::mouseClick(keyboard->key(QStringLiteral("%")), Qt::LeftButton);
    EXPECT_EQ(keyboard->text(), QStringLiteral("%"));
    keyboard->finish();
    runTask(std::move(task));
}

// Arrow keys move focus in their direction: down from q lands on the row
// below, right moves along the row; the arrows never leave the keyboard.
TEST_F(TvKeyboardTest, MovesFocusByDirection)
{
    QCoro::Task<std::optional<QString>> task;
    TvKeyboardScreen* keyboard = open(task, QString());
    // Focus starts on q, so one step to the right is w.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(keyboard->key(QStringLiteral("w"))->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_TRUE(keyboard->key(QStringLiteral("2"))->hasFocus());
    // The first press goes back from the digits to the top letter row, the second on to the row
    // below it. Either a or s is accepted there, as both lie near the starting column.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(keyboard->key(QStringLiteral("s"))->hasFocus() || keyboard->key(QStringLiteral("a"))->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return types the focused key. Only the length is checked, since that key may be a or s.
    EXPECT_EQ(keyboard->text().size(), 1);
    // More presses than the keyboard has rows, so focus is pushed against the lower edge again and
    // again.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    EXPECT_TRUE(keyboard->isAncestorOf(QApplication::focusWidget()));
    keyboard->finish();
    runTask(std::move(task));
}

// --- screenshots ----------------------------------------------------------

TEST(OverlayScreenshots, DialogSheetQrAndKeyboard)
{
    const AppLocalizations l10n = english();
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        {
            KitStage stage(theme, QSize(400, 500));
            new QLabel(QStringLiteral("Page content under the scrim"), &stage.page());
            auto question = AlertDialog::ask(&stage.page(), askTexts());
            // Called for the events it handles, not for the pointer: the overlay has to be laid
            // out before it is grabbed.
            openOverlay<AlertDialog>(stage);
            stage.grab(QStringLiteral("alert-dialog"));
            // Answers the dialog so the task can finish while its stage still exists. The blocks
            // below end the same way, each with a stage of its own.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            runTask(std::move(question));
        }
        {
            KitStage stage(theme, QSize(400, 600));
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(24, 0, 24, 24);
            layout->addWidget(new QLabel(QStringLiteral("Add to this folder")));
            layout->addWidget(new AppButton(AppButton::Kind::Tonal, QStringLiteral("New folder")));
            layout->addWidget(new AppButton(AppButton::Kind::Tonal, QStringLiteral("Text note")));
            auto closed = BottomSheet::present(&stage.page(), content);
            openOverlay<BottomSheet>(stage);
            stage.grab(QStringLiteral("bottom-sheet"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            runTask(std::move(closed));
        }
        {
            KitStage stage(theme, QSize(400, 600));
            auto shown = showQrDialog(&stage.page(), QStringLiteral("https://example.org/s/abc"),
                                      QStringLiteral("Scan with the other device"), QStringLiteral("Share link"), l10n);
            openOverlay<QrDialog>(stage);
            stage.grab(QStringLiteral("qr-dialog"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            runTask(std::move(shown));
        }
        {
            KitStage stage(theme, QSize(800, 560));
            auto typed =
                showTvKeyboard(&stage.page(), QStringLiteral("wifi pass"), false, QStringLiteral("Password"), l10n);
            openOverlay<TvKeyboardScreen>(stage);
            stage.grab(QStringLiteral("tv-keyboard"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            runTask(std::move(typed));
        }
    }
}
