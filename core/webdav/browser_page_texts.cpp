/*
 * Supplies the wording of a browser page in Russian and English as two JSON objects that share one
 * set of keys. Each table is built by its own function, and BrowserPage::texts() keeps both for
 * the life of the process and hands out a const reference to one of them. Nothing is substituted
 * here: values leave with their %s, {o} and {h} tokens still in place, so whoever uses the table
 * has to fill them. A key added, renamed or removed in one table needs the same change in the
 * other.
 */
#include "core/webdav/browser_page.h"

#include <nlohmann/json.hpp>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// Builds the Russian table, which is also the fallback for languages that texts() does not
// recognise. The literals hold Cyrillic, and nlohmann::json expects strings in UTF-8 (its dump()
// throws on invalid bytes by default), so this source has to stay saved as UTF-8.
Json russian()
{
    // The library turns a braced list into an object only when each element is a pair that starts
    // with a string. A single entry with a third element would make the whole table an array, and
    // lookups by key would stop working. The type is an ordered_json, so the keys keep the order
    // written here. "dropInto" ends in a space because a destination is meant to follow it, and
    // "units" runs from the smallest unit to the largest, so its order carries meaning.
    return Json{
        {"htmlLang", "ru"},
        {"titleSuffix", "файлы устройства"},
        {"tagline", "Доступ к любым устройствам, где бы вы ни находились!"},
        {"themeTitle", "Светлая или тёмная тема"},
        {"btnHelp", "Подключить как диск"},
        {"devices", "Устройства"},
        {"back", "Назад"},
        {"deviceFiles", "Файлы устройства"},
        {"rename", "Переименовать"},
        {"delete", "Удалить"},
        {"upload", "Загрузить"},
        {"folder", "Папка"},
        {"downloadZip", "Скачать ZIP"},
        {"sortTitle", "Сортировка"},
        {"sortName", "По имени"},
        {"sortTime", "По дате"},
        {"sortSize", "По размеру"},
        {"sortDirTitle", "Направление сортировки"},
        {"sortAsc", "По возрастанию"},
        {"sortDesc", "По убыванию"},
        {"dropTip", "Перетащите файлы или папки сюда, чтобы загрузить их"},
        {"selectFile", "Выберите файл слева"},
        {"dropHere", "Отпустите файлы для загрузки"},
        {"dropInto", "Отпустите файлы — загрузка в "},
        {"helpTitle", "Подключить как сетевой диск"},
        {"close", "Закрыть"},
        {"units", Json::array({"Б", "КБ", "МБ", "ГБ"})},
        {"errorShort", "Ошибка"},
        {"moreN", "Ещё %s…"},
        {"empty", "Папка пуста"},
        {"loadError", "Не удалось загрузить список файлов"},
        {"loading", "Загрузка…"},
        {"original", "Оригинал"},
        {"originalDone", "Показан оригинал"},
        {"originalTitle", "Загрузить изображение в полном размере"},
        {"confirmDelete", "Удалить «%s»?"},
        {"deleteFailed", "Не удалось удалить"},
        {"next", "Далее"},
        {"prevTitle", "Предыдущий"},
        {"nextTitle", "Следующий"},
        {"downloadOriginal", "Скачать оригинал"},
        {"downloadCompressed", "Скачать сжатую"},
        {"download", "Скачать"},
        {"deleteFileTitle", "Удалить файл"},
        {"fullscreenTitle", "Во весь экран"},
        {"readFailed", "Не удалось прочитать файл"},
        {"noPreview", "Предпросмотр недоступен"},
        {"uploadFailed", "Не удалось загрузить"},
        {"newFolderPrompt", "Имя новой папки"},
        {"mkdirFailed", "Не удалось создать папку"},
        {"renamePrompt", "Новое имя"},
        {"renameFailed", "Не удалось переименовать"},
        {"helpBody",
         "<p>Адрес, логин и пароль показаны в приложении на экране удалённого доступа.</p>"
         "<p><b>Windows:</b> в Проводнике выберите «Подключить сетевой диск», укажите адрес <code>{o}</code> "
         "и включите «Использовать другие учётные данные». Если Windows отказывается работать по HTTP, "
         "задайте в реестре значение <code>BasicAuthLevel=2</code> службы WebClient "
         "(HKLM\\SYSTEM\\CurrentControlSet\\Services\\WebClient\\Parameters) и перезапустите службу.</p>"
         "<p><b>macOS:</b> в Finder выберите «Переход» → «Подключение к серверу» и введите <code>{o}</code>.</p>"
         "<p><b>Linux:</b> в GNOME Files откройте «Другие места» и введите <code>dav://{h}/</code>, "
         "или смонтируйте через davfs2: <code>sudo mount -t davfs {o} /mnt/orbvane</code>.</p>"},
    };
}

// Builds the English table with the keys of russian() in the same order, which makes the two easy
// to compare side by side.
Json english()
{
    // The tokens have to match the Russian values too: "moreN" and "confirmDelete" hold one %s
    // each, while "helpBody" holds {o} three times and {h} once. "helpBody" is HTML markup, unlike
    // the plain labels around it, so a literal < or & added there must be escaped.
    return Json{
        {"htmlLang", "en"},
        {"titleSuffix", "device files"},
        {"tagline", "Access any of your devices, wherever you are!"},
        {"themeTitle", "Light or dark theme"},
        {"btnHelp", "Connect as a drive"},
        {"devices", "Devices"},
        {"back", "Back"},
        {"deviceFiles", "Device files"},
        {"rename", "Rename"},
        {"delete", "Delete"},
        {"upload", "Upload"},
        {"folder", "Folder"},
        {"downloadZip", "Download ZIP"},
        {"sortTitle", "Sort"},
        {"sortName", "By name"},
        {"sortTime", "By date"},
        {"sortSize", "By size"},
        {"sortDirTitle", "Sort direction"},
        {"sortAsc", "Ascending"},
        {"sortDesc", "Descending"},
        {"dropTip", "Drop files or folders here to upload them"},
        {"selectFile", "Select a file on the left"},
        {"dropHere", "Drop files to upload"},
        {"dropInto", "Drop files to upload to "},
        {"helpTitle", "Connect as a network drive"},
        {"close", "Close"},
        {"units", Json::array({"B", "KB", "MB", "GB"})},
        {"errorShort", "Error"},
        {"moreN", "%s more…"},
        {"empty", "This folder is empty"},
        {"loadError", "Could not load the file list"},
        {"loading", "Loading…"},
        {"original", "Original"},
        {"originalDone", "Showing the original"},
        {"originalTitle", "Load the full-size image"},
        {"confirmDelete", "Delete \"%s\"?"},
        {"deleteFailed", "Could not delete"},
        {"next", "Next"},
        {"prevTitle", "Previous"},
        {"nextTitle", "Next"},
        {"downloadOriginal", "Download original"},
        {"downloadCompressed", "Download compressed"},
        {"download", "Download"},
        {"deleteFileTitle", "Delete file"},
        {"fullscreenTitle", "Full screen"},
        {"readFailed", "Could not read the file"},
        {"noPreview", "No preview available"},
        {"uploadFailed", "Upload failed"},
        {"newFolderPrompt", "Name of the new folder"},
        {"mkdirFailed", "Could not create the folder"},
        {"renamePrompt", "New name"},
        {"renameFailed", "Could not rename"},
        {"helpBody",
         "<p>The address, login and password are shown in the app on the remote-access screen.</p>"
         "<p><b>Windows:</b> in File Explorer choose \"Map network drive\", enter <code>{o}</code> and tick "
         "\"Connect using different credentials\". When Windows refuses plain HTTP, set the registry value "
         "<code>BasicAuthLevel=2</code> of the WebClient service "
         "(HKLM\\SYSTEM\\CurrentControlSet\\Services\\WebClient\\Parameters) and restart the service.</p>"
         "<p><b>macOS:</b> in Finder choose Go → Connect to Server and enter <code>{o}</code>.</p>"
         "<p><b>Linux:</b> in GNOME Files open Other Locations and enter <code>dav://{h}/</code>, or mount it "
         "with davfs2: <code>sudo mount -t davfs {o} /mnt/orbvane</code>.</p>"},
    };
}

} // namespace

// Picks the table by an exact, case-sensitive match: "en" gives English, while "EN", "en-US", "de"
// and an empty string all give Russian. The reference is to a static object, so it stays valid
// after the call and callers need no copy. Because it is const, operator[] with a missing key is
// undefined behaviour rather than an insertion, which is why both tables must carry the same keys.
const nlohmann::ordered_json& BrowserPage::texts(const QString& lang)
{
    // Function-level statics are initialised once, on the first call, and C++ makes that safe when
    // several threads arrive together. Both tables are built then, whichever language was asked
    // for.
    static const Json ru = russian();
    static const Json en = english();
    return lang == QLatin1String("en") ? en : ru;
}

} // namespace orbvane
