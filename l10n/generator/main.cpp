// orbvane-l10n-generator: checks the message catalogue and writes
// AppLocalizations from it.
//
//   orbvane-l10n-generator --catalogue DIR --output DIR --stamp FILE
//
// Every fault of the catalogue goes to stderr, one line each naming the file,
// the language and the key, and the exit code is 1: the build stops there.
// A generated file is rewritten only when its text changes, so an edited
// translation recompiles the tables alone.
#include "l10n/generator/catalogue_checker.h"
#include "l10n/generator/catalogue_source.h"
#include "l10n/generator/catalogue_writer.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace orbvane::l10ngen;

namespace {

bool writeIfChanged(const std::filesystem::path& file, const std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::stringstream current;
        current << in.rdbuf();
        if (current.str() == text)
            return true;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2)
        options[argv[i]] = argv[i + 1];
    if (argc != 7 || !options.contains("--catalogue") || !options.contains("--output") ||
        !options.contains("--stamp")) {
        std::cerr << "usage: orbvane-l10n-generator --catalogue DIR --output DIR --stamp FILE\n";
        return 2;
    }

    Problems problems;
    const auto catalogue = CatalogueSource::read(options["--catalogue"], problems);
    if (catalogue)
        CatalogueChecker(*catalogue, problems).check();
    if (!problems.empty()) {
        for (const auto& line : problems.lines())
            std::cerr << "error: " << line << "\n";
        std::cerr << "orbvane-l10n-generator: the message catalogue in " << options["--catalogue"] << " has "
                  << problems.lines().size() << " fault(s)\n";
        return 1;
    }

    const std::filesystem::path output = options["--output"];
    std::filesystem::create_directories(output);
    const CatalogueWriter writer(*catalogue);
    const bool written = writeIfChanged(output / "app_localizations.h", writer.header()) &&
                         writeIfChanged(output / "app_localizations.cpp", writer.members()) &&
                         writeIfChanged(output / "catalogue_tables.cpp", writer.tables());
    std::ofstream stamp(options["--stamp"], std::ios::trunc);
    if (!written || !(stamp << "generated\n")) {
        std::cerr << "orbvane-l10n-generator: cannot write into " << output << "\n";
        return 1;
    }
    return 0;
}
