// The server picker's logic without widgets: the button's label by the
// selected id, and the sheet's entries (fixed choices, groups, admin-only
// servers, the "bypass blocking" servers) over one set of servers.
#include "core/models/vless_server.h"
#include "core/models/wireguard_server.h"
#include "features/routing/server_picker_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Builds a plain VLESS server. Nothing in it says that it is dead, Russian or whitelisted: the
// picker learns that from the id sets of its input, so the id is what matters here.
Server foreignServer(const QString& id, const QString& name)
{
    VlessServer server;
    server.id = id;
    server.name = name;
    server.address = id + QStringLiteral(".example.com");
    server.port = 443;
    return server;
}

// Two hubs built here differ only in id and name, yet the picker marks "home-wg" as legacy and
// "managed-wg" not.
Server hubServer(const QString& id, const QString& name)
{
    WireGuardServer server;
    server.id = id;
    server.name = name;
    server.address = QStringLiteral("203.0.113.7");
    server.port = 51820;
    return server;
}

// Two servers in " EU" and "EU" (one group), one whose group is blank, an
// all-dead group, a legacy WireGuard hub, a Russian and a whitelist server.
ServerPickerInput fixture()
{
    ServerPickerInput input;
    // The order is deliberately not that of the sheet, so that the tests also see the picker's
    // sorting.
    input.servers = {foreignServer("berlin", "berlin"), foreignServer("ams", "Amsterdam 1"),
                     foreignServer("blank", "Zurich"),  foreignServer("tokyo", "Tokyo"),
                     hubServer("home-wg", "Home hub"),  hubServer("managed-wg", "Managed WG"),
                     foreignServer("moscow", "Moscow"), foreignServer("white", "Whitelist A")};
    // Both hubs, moscow and white have no group at all, while Zurich has one made of spaces, which
    // counts as none.
    input.groups = {{"berlin", " EU"}, {"ams", "EU"}, {"blank", "   "}, {"tokyo", "Asia"}};
    // Tokyo is the only server in Asia, so this one id makes the whole group dead.
    input.deadIds = {"tokyo"};
    input.ruIds = {"moscow"};
    input.whitelistIds = {"white"};
    return input;
}

// The parts of a sheet entry that the list tests compare. Subtitle, tone and weight are left out
// and have a test of their own.
struct Entry {
    // The defaults describe an ordinary row, neither selected, coloured nor dimmed, so an expected
    // list spells out only what is special.
    Entry(QString kind, QString id, QString title, bool selected = false, std::optional<QRgb> color = std::nullopt,
          bool dimmed = false)
        : kind(std::move(kind)), id(std::move(id)), title(std::move(title)), selected(selected), color(color),
          dimmed(dimmed)
    {
    }

    QString kind;
    QString id;
    QString title;
    bool selected = false;
    std::optional<QRgb> color;
    bool dimmed = false;

    // Compares all six fields, so an unexpected colour or dimming fails a list as surely as a
    // wrong title.
    friend bool operator==(const Entry&, const Entry&) = default;
};

// GoogleTest finds this function by its name and the argument's type, and uses it to print a
// readable row when two lists differ.
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.kind.toStdString() << " " << entry.id.toStdString() << " \"" << entry.title.toStdString() << "\""
         << (entry.selected ? " selected" : "") << (entry.dimmed ? " dimmed" : "");
    // A row without a colour prints none, which keeps it apart from one with a colour: kBlue
    // appears as #ff4f8df7.
    if (entry.color)
        *out << " #" << std::hex << *entry.color;
}

QList<Entry> entriesAfterFixedChoices(const ServerPickerInput& input)
{
    const QList<PickerEntry> all =
        ServerPickerModel(input, lookupAppLocalizations(LocaleTag::parse(u"en"))).sheetEntries();
    QList<Entry> entries;
    // Skips the title and the four fixed choices, whose order has its own test. A sheet with
    // nothing more gives an empty list.
    for (qsizetype i = 5; i < all.size(); ++i)
        entries.append({PickerEntry::kindName(all[i].kind), all[i].id, all[i].title, all[i].selected, all[i].color,
                        all[i].dimmed});
    return entries;
}

// The colours are written as alpha, red, green and blue, all fully opaque. Blue marks Russian
// entries, amber a legacy hub and grey a dead server.
constexpr QRgb kBlue = 0xFF4F8DF7;
constexpr QRgb kAmber = 0xFFFFA000;
constexpr QRgb kGrey = 0xFF9E9E9E;

// --- the button's label ------------------------------------------------------------------

TEST(ServerPickerLabel, FollowsTheSelectedIdInTheOrderOfItsTests)
{
    // The special ids are read before the servers are searched. A group's label is whatever
    // follows "__group__:", spaces included, even when no such group exists. "__auto__" reads like
    // "__auto_foreign__". An id that no server has, or an empty one, falls back to the same text
    // as no selection.
    const struct {
        std::optional<QString> selected;
        QString label;
    } cases[] = {
        {std::nullopt, "Select country"},
        {"__direct__", "Bypass VPN"},
        {"__group__:EU", "EU"},
        {"__group__: spaced ", " spaced "},
        {"__auto_all__", "Авто (все)"},
        {"__auto_ru__", "Авто (российские)"},
        {"__auto_foreign__", "Авто (иностранные)"},
        {"__auto__", "Авто (иностранные)"},
        {"ams", "Amsterdam 1"},
        {"gone", "Select country"},
        {"", "Select country"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that only the selected id varies.
        ServerPickerInput input = fixture();
        input.selectedId = c.selected;
        EXPECT_EQ(ServerPickerModel(input, lookupAppLocalizations(LocaleTag::parse(u"en"))).buttonLabel(), c.label)
            << c.selected.value_or("(none)").toStdString();
    }
}

TEST(ServerPickerLabel, TheAutomaticLabelsAreNotTranslated)
{
    ServerPickerInput input = fixture();
    input.selectedId = "__auto_ru__";
    // Even with Arabic texts the automatic choice keeps its Russian label.
    EXPECT_EQ(ServerPickerModel(input, lookupAppLocalizations(LocaleTag::parse(u"ar"))).buttonLabel(),
              "Авто (российские)");
    // The placeholder does go through the translations, so with Russian texts it must differ from
    // the English one.
    input.selectedId = std::nullopt;
    EXPECT_NE(ServerPickerModel(input, lookupAppLocalizations(LocaleTag::parse(u"ru"))).buttonLabel(),
              "Select country");
}

// --- the sheet ---------------------------------------------------------------------------

TEST(ServerPickerSheet, StartsWithTheTitleAndTheFourFixedChoices)
{
    ServerPickerInput input = fixture();
    input.selectedId = "__auto_ru__";
    const QList<PickerEntry> entries =
        ServerPickerModel(input, lookupAppLocalizations(LocaleTag::parse(u"en"))).sheetEntries();
    // Stops here if the sheet is too short, since the lines below read entries 0 to 4 by index.
    ASSERT_GE(entries.size(), 5);
    EXPECT_EQ(entries[0].kind, PickerEntry::Kind::title);
    EXPECT_EQ(entries[0].title, "Country selection");
    // The foreign choice comes before the Russian one in the sheet.
    const QStringList ids{entries[1].id, entries[2].id, entries[3].id, entries[4].id};
    EXPECT_EQ(ids, (QStringList{"__direct__", "__auto_all__", "__auto_foreign__", "__auto_ru__"}));
    EXPECT_EQ(entries[1].subtitle, "Traffic goes directly, without VPN");
    EXPECT_EQ(entries[4].color, kBlue) << "the Russian automatic choice is blue";
    EXPECT_TRUE(entries[4].selected);
    EXPECT_FALSE(entries[1].selected);
}

TEST(ServerPickerSheet, WithoutTheAdminFlagShowsGroupsAndOnlyTheMainPickerShowsBypassBlocking)
{
    ServerPickerInput main = fixture();
    // The "Bypass blocking" section needs this flag; having whitelist servers is not enough.
    main.showWhitelistSection = true;
    // Neither the hubs nor Moscow appear: without the admin flag a single server is listed only in
    // the bypass section. Asia is dimmed because its one server is dead, but it keeps its place.
    EXPECT_EQ(entriesAfterFixedChoices(main),
              (QList<Entry>{{"header", "", "Countries"},
                            {"choice", "__group__:Asia", "Asia", false, std::nullopt, true},
                            {"choice", "__group__:EU", "EU"},
                            {"header", "", "Bypass blocking"},
                            {"server", "white", "Whitelist A"}}))
        << "\" EU\" and \"EU\" are one group; a blank group leaves Zurich ungrouped and unlisted";

    // The picker for Russian traffic is given no whitelist ids and an accent, which colours the
    // header and the choices below it. Asia is dimmed here as well.
    ServerPickerInput ru = fixture();
    ru.whitelistIds = {};
    ru.accent = kBlue;
    EXPECT_EQ(entriesAfterFixedChoices(ru), (QList<Entry>{{"header", "", "Countries", false, kBlue},
                                                          {"choice", "__group__:Asia", "Asia", false, kBlue, true},
                                                          {"choice", "__group__:EU", "EU", false, kBlue}}));
}

TEST(ServerPickerSheet, TheAdminViewListsSingleServersWithTheirMeaningColours)
{
    ServerPickerInput main = fixture();
    main.adminView = true;
    main.showWhitelistSection = true;
    main.selectedId = "home-wg";
    // The hub is now both legacy and dead, which shows which mark wins: grey, not amber.
    main.deadIds.insert("home-wg");
    // With Tokyo alive again Asia has a working server and is no longer dimmed.
    main.deadIds.remove("tokyo");
    // Inside the first section the servers follow their names: Home hub, Managed WG, Zurich.
    // Moscow and the whitelist server have sections of their own and are not repeated there.
    EXPECT_EQ(entriesAfterFixedChoices(main), (QList<Entry>{{"header", "", "Servers"},
                                                            {"server", "home-wg", "Home hub", true, kGrey},
                                                            {"server", "managed-wg", "Managed WG"},
                                                            {"server", "blank", "Zurich"},
                                                            {"header", "", "Countries"},
                                                            {"choice", "__group__:Asia", "Asia"},
                                                            {"choice", "__group__:EU", "EU"},
                                                            {"header", "", "Russian servers"},
                                                            {"server", "moscow", "Moscow", false, kBlue},
                                                            {"header", "", "Bypass blocking"},
                                                            {"server", "white", "Whitelist A"}}))
        << "dead wins over legacy; a managed WireGuard server is not legacy; groups never list their servers";

    ServerPickerInput ru = fixture();
    ru.adminView = true;
    // Without its id in this set nothing sets the server "white" apart, so it joins the ordinary
    // ones.
    ru.whitelistIds = {};
    const QList<Entry> ruEntries = entriesAfterFixedChoices(ru);
    EXPECT_TRUE(ruEntries.contains(Entry{"server", "white", "Whitelist A"}))
        << "the RU picker lists a whitelist server as an ordinary one";
    // Here the hub is alive, so its legacy mark shows in amber.
    EXPECT_TRUE(ruEntries.contains(Entry{"server", "home-wg", "Home hub", false, kAmber}));
}

TEST(ServerPickerSheet, SubtitlesSayWhyAServerIsMarked)
{
    ServerPickerInput input = fixture();
    input.adminView = true;
    const QList<PickerEntry> entries =
        ServerPickerModel(input, lookupAppLocalizations(LocaleTag::parse(u"en"))).sheetEntries();
    // Gives a copy of the first entry with the id, or a default-constructed one when there is
    // none.
    auto find = [&entries](const QString& id) {
        for (const PickerEntry& entry : entries) {
            if (entry.id == id)
                return entry;
        }
        return PickerEntry{};
    };
    EXPECT_EQ(find("home-wg").subtitle, "personal hub WG · outside auto-balancing");
    EXPECT_EQ(find("home-wg").tone, PickerEntry::Tone::legacy);
    // The group takes on the state of its servers: the only one in Asia is dead, so the group
    // itself is marked as having no internet.
    EXPECT_EQ(find("__group__:Asia").subtitle, "no internet from this network");
    EXPECT_EQ(find("__group__:Asia").tone, PickerEntry::Tone::noInternet);
    // EU has no dead server, so there is nothing to explain.
    EXPECT_TRUE(find("__group__:EU").subtitle.isEmpty());
    EXPECT_TRUE(find("__group__:EU").bold);
}

TEST(ServerPickerSheet, WithNeitherGroupsNorAdminOnlyTheFixedChoicesShow)
{
    ServerPickerInput input = fixture();
    // Without groups the servers remain in the input but are all ungrouped, and without the admin
    // flag ungrouped servers are not listed. No header is left standing over an empty section.
    input.groups.clear();
    input.whitelistIds.clear();
    EXPECT_TRUE(entriesAfterFixedChoices(input).isEmpty());
}

} // namespace
} // namespace orbvane
