// The file manager's capture sheet and the capture pages it opens, on the
// real page of "/folder-browser".
#include "features/capture/camera_capture_screen.h"
#include "features/capture/shutter_button.h"
#include "features/capture/text_note_editor_screen.h"
#include "features/capture/web_link_dialog.h"
#include "features/filebrowser/folder_browser_screen.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/list_tile.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/qt_printers.h"
#include "tests/support/screens/screen_stage.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Longest wait for a condition the event loop has to bring about. qWaitFor returns as soon as the
// condition holds, so a passing run does not spend it.
constexpr int kScreenWaitMs = 10000;

// Each test starts from a folder holding the one seeded file, with the browser already loaded.
// SetUp uses ASSERT, so a page of the wrong type stops the test before its body can use a null
// browser.
class CaptureScreensTest : public ::testing::Test {
protected:
    test::ScreenStage stage;
    FolderBrowserScreen* browser = nullptr;

    void SetUp() override
    {
        stage.seed(test::ScreenStage::Seed().file(QStringLiteral("a.txt"), QStringLiteral("hello")));
        stage.open(QStringLiteral("/folder-browser"), {1000, 700, false, QStringLiteral("en")});
        browser = qobject_cast<FolderBrowserScreen*>(stage.screen());
        ASSERT_NE(browser, nullptr);
        // The rows arrive after the page opens. Waiting for the single row of a.txt means the
        // model has listed its folder before a test relies on folder().
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser->model().state().rows.size() == 1; }, kScreenWaitMs));
        stage.settle();
    }
    QString folder() const { return browser->model().state().currentPath; }
    template <typename T>
    T* find(const QString& name = {}) const
    {
        // Searches from the window, so a dialog or page that is not a child of the browser itself
        // is found too. An empty name matches by type alone, and the result is null when there is
        // no such widget.
        return browser->window()->findChild<T*>(name);
    }
};

TEST_F(CaptureScreensTest, TheSheetsLinkRowWritesAShortcutIntoTheFolder)
{
    ASSERT_TRUE(browser->open(QStringLiteral("capture-sheet")));
    stage.settle();
    for (const char* label :
         {"New folder", "Add files", "Paste", "Camera", "Create URL link", "Text note", "Voice recorder"})
        EXPECT_TRUE(stage.shows(QString::fromUtf8(label))) << label;
    auto* link = find<ListTile>(QStringLiteral("capture-urllink"));
    ASSERT_NE(link, nullptr);
    // Emitting the signal runs the row's handler without depending on where the row is laid out.
    emit link->clicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<WebLinkDialog>() != nullptr; }, kScreenWaitMs));
    stage.settle();
    EXPECT_TRUE(stage.shows(QStringLiteral("Website link")));
    WebLinkDialog* dialog = find<WebLinkDialog>();
    // What a copied line break or another scheme would make of the
    // shortcut file stays in the form, with its error.
    for (const QString& typed : {QStringLiteral("https://example.org/\r\nIconFile=\\\\host\\share\\icon.ico"),
                                 QStringLiteral("ftp://example.org/"), QStringLiteral("https://")}) {
        // The text travels in the signal itself, so the line break reaches the dialog's check
        // exactly as written here.
        emit dialog->field()->submitted(typed);
        stage.settle();
        // The same pointer means that the dialog was neither closed nor replaced by a new one.
        ASSERT_EQ(find<WebLinkDialog>(), dialog) << typed.toStdString();
        EXPECT_EQ(dialog->field()->errorText(), lookupAppLocalizations(LocaleTag::parse(u"en")).wcUrlLinkInvalid())
            << typed.toStdString();
    }
    EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("*.url")}).isEmpty());
    emit dialog->field()->submitted(QStringLiteral("  example.org/page "));
    const QString shortcut = QDir(folder()).filePath(QStringLiteral("example.org.url"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(shortcut); }, kScreenWaitMs));
    QFile file(shortcut);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[InternetShortcut]\r\nURL=https://example.org/page\r\n");
}

TEST_F(CaptureScreensTest, TheEditorSavesOnlyWithTextAndTheCameraWaitsForADevice)
{
    ASSERT_TRUE(browser->open(QStringLiteral("text-note")));
    stage.settle();
    auto* editor = find<TextNoteEditorScreen>();
    ASSERT_NE(editor, nullptr);
    // A fresh note has no text, so there is nothing to save yet; setting "milk" alone enables the
    // button, before a name is given.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->textField()->setText(QStringLiteral("milk"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    editor->nameField()->setText(QStringLiteral("shopping"));
    editor->save();
    const QString note = QDir(folder()).filePath(QStringLiteral("shopping.txt"));
    // Opened by name, the editor's note goes nowhere: only the sheet's row
    // stores it. The page is gone either way.
    stage.settle();
    EXPECT_EQ(find<TextNoteEditorScreen>(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(note));

    ASSERT_TRUE(browser->open(QStringLiteral("camera")));
    stage.settle();
    auto* camera = find<CameraCaptureScreen>();
    ASSERT_NE(camera, nullptr);
    // The checks below hold only without a ready camera. The skip ends the test here, after the
    // editor's checks have already run.
    if (camera->model().state().ready)
        GTEST_SKIP() << "this machine has a camera";
    EXPECT_FALSE(camera->shutter()->isEnabled());
    EXPECT_TRUE(stage.shows(QStringLiteral("Done")));
}

} // namespace
} // namespace orbvane
