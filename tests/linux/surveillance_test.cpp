// A program started under watch, played by small bash scripts: what it says
// on its report descriptor, how it ends, or that it stays silent.
#include "memoire/dossier_temporaire.hpp"
#include "plateforme/linux/surveillance.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillmoor {
namespace {

using plateforme::Demarrage;
using plateforme::IssueDuDemarrage;
using plateforme::systeme::demarrer_sous_surveillance;

TEST(Surveillance, CeQueLeProgrammeDitOuCommentIlFinit)
{
    struct Cas {
        const char* nom;
        const char* script;
        IssueDuDemarrage attendue;
    };
    // The report descriptor's number is in QUILLMOOR_TEMOIN. Silent programs
    // outlive the 300 ms they are given by far: they are stopped.
    const Cas cas[] = {
        {"pret", R"(echo pret >&"$QUILLMOOR_TEMOIN"; exit 0)", {Demarrage::pret, 0, {}}},
        {"la version attendue est donnee",
         R"([ "$QUILLMOOR_VERSION_ATTENDUE" = 1.2.3 ] || exit 7; echo pret >&"$QUILLMOOR_TEMOIN")",
         {Demarrage::pret, 0, {}}},
        {"fin avant le mot", "exit 3", {Demarrage::arrete, 3, {}}},
        {"tube ferme puis fin", "exec {QUILLMOOR_TEMOIN}>&-; exit 4", {Demarrage::arrete, 4, {}}},
        {"tue", "kill -KILL $$", {Demarrage::tue, 9, {}}},
        {"autre version",
         R"(echo "version 9.9.9" >&"$QUILLMOOR_TEMOIN"; exit 0)",
         {Demarrage::autre_version, 0, "9.9.9"}},
        {"muet, tube ferme", "exec {QUILLMOOR_TEMOIN}>&-; exec sleep 60", {Demarrage::muet, 0, {}}},
        {"muet, tube ouvert", "exec sleep 60", {Demarrage::muet, 0, {}}},
        {"en attente",
         R"(echo attente >&"$QUILLMOOR_TEMOIN"; exec {QUILLMOOR_TEMOIN}>&-; exec sleep 60)",
         {Demarrage::en_attente, 0, {}}},
    };
    memoire::DossierTemporaire dossier;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto programme = dossier.chemin() / "programme";
        std::filesystem::remove(programme);
        std::ofstream(programme) << "#!/bin/bash\n" << c.script << "\n";
        std::filesystem::permissions(programme, std::filesystem::perms::owner_all);
        EXPECT_EQ(demarrer_sous_surveillance(programme, std::chrono::milliseconds(300), "1.2.3"), c.attendue);
    }
}

TEST(Surveillance, UnProgrammeAbsentNeDemarrePas)
{
    memoire::DossierTemporaire dossier;
    const auto issue = demarrer_sous_surveillance(dossier.chemin() / "absent", std::chrono::seconds(5), "1.2.3");
    EXPECT_EQ(issue.demarrage, Demarrage::impossible);
    EXPECT_FALSE(issue.detail.empty());
}

} // namespace
} // namespace quillmoor
