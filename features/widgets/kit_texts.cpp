/*
 * Finds the kit's own words for a language by a linear search through a constant table and copies
 * them into strings that the caller owns. It keeps no state and cannot fail: an unknown code gets
 * the first row.
 */
#include "features/widgets/kit_texts.h"

#include <array>

namespace orbvane {
namespace {

// The rows below fill these fields by position, and all have the same type, so two swapped words
// would still compile.
struct Row {
    const char16_t* language;
    const char16_t* back;
    const char16_t* close;
    const char16_t* clear;
    const char16_t* show;
    const char16_t* hide;
    const char16_t* retry;
};

// English first: the fallback.
constexpr std::array kRows{
    Row{u"en", u"Back", u"Close", u"Clear", u"Show", u"Hide", u"Retry"},
    Row{u"ru", u"Назад", u"Закрыть", u"Очистить", u"Показать", u"Скрыть", u"Повторить"},
    Row{u"uk", u"Назад", u"Закрити", u"Очистити", u"Показати", u"Приховати", u"Повторити"},
    Row{u"be", u"Назад", u"Закрыць", u"Ачысціць", u"Паказаць", u"Схаваць", u"Паўтарыць"},
    Row{u"kk", u"Артқа", u"Жабу", u"Тазалау", u"Көрсету", u"Жасыру", u"Қайталау"},
    Row{u"de", u"Zurück", u"Schließen", u"Löschen", u"Anzeigen", u"Ausblenden", u"Wiederholen"},
    Row{u"fr", u"Retour", u"Fermer", u"Effacer", u"Afficher", u"Masquer", u"Réessayer"},
    Row{u"es", u"Atrás", u"Cerrar", u"Borrar", u"Mostrar", u"Ocultar", u"Reintentar"},
    Row{u"it", u"Indietro", u"Chiudi", u"Cancella", u"Mostra", u"Nascondi", u"Riprova"},
    Row{u"pt", u"Voltar", u"Fechar", u"Limpar", u"Mostrar", u"Ocultar", u"Tentar novamente"},
    Row{u"tr", u"Geri", u"Kapat", u"Temizle", u"Göster", u"Gizle", u"Yeniden dene"},
    Row{u"zh", u"返回", u"关闭", u"清除", u"显示", u"隐藏", u"重试"},
    Row{u"ja", u"戻る", u"閉じる", u"クリア", u"表示", u"非表示", u"再試行"},
    Row{u"ko", u"뒤로", u"닫기", u"지우기", u"표시", u"숨기기", u"다시 시도"},
    Row{u"ar", u"رجوع", u"إغلاق", u"مسح", u"إظهار", u"إخفاء", u"إعادة المحاولة"},
};

} // namespace

KitTexts KitTexts::of(QStringView language)
{
    // Starting on the first row makes it the answer when no code matches.
    const Row* found = &kRows.front();
    for (const Row& row : kRows) {
        // The match is exact and case-sensitive: "pt" is found, while "pt-BR" or "PT" ends up with
        // English.
        if (language == QStringView(row.language))
            found = &row;
    }
    const auto text = [](const char16_t* s) { return QString::fromUtf16(s); };
    // Filled by position too, so this order must follow the fields of KitTexts.
    return {text(found->back), text(found->close), text(found->clear),
            text(found->show), text(found->hide),  text(found->retry)};
}

} // namespace orbvane
