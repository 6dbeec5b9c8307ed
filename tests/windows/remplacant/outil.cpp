// A program that replaces its own file while it runs, as an update does:
//   outil.exe remplacer NEW STEP     replaces itself by NEW's bytes, the process
//                                    ending itself right after STEP ("fin": never)
//   outil.exe garder NEW             replaces itself, then forgets the previous
//                                    program it is still running from
//   outil.exe revenir NEW            replaces itself, then puts itself back
// Exit status: 0 done, 2 failure (a line says why), 9 ended after STEP.
#include "plateforme/windows/remplacement.hpp"

#include <windows.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using quillmoor::plateforme::systeme::EtapeDuRemplacement;

EtapeDuRemplacement etape_d_arret{};
bool arret_demande = false;

void suivre(EtapeDuRemplacement etape)
{
    if (arret_demande && etape == etape_d_arret) {
        ::TerminateProcess(::GetCurrentProcess(), 9);
    }
}

int echec(const std::string& texte)
{
    std::fprintf(stderr, "[remplacant] %s\n", texte.c_str());
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    namespace systeme = quillmoor::plateforme::systeme;
    if (argc < 3) {
        return echec("usage : outil.exe remplacer|garder|revenir NOUVEAU [ETAPE]");
    }
    std::array<wchar_t, 32768> chemin{};
    const DWORD n = ::GetModuleFileNameW(nullptr, chemin.data(), static_cast<DWORD>(chemin.size()));
    const std::filesystem::path moi(std::wstring(chemin.data(), n));
    std::ifstream flux(std::filesystem::path(argv[2]), std::ios::binary);
    const std::string octets{std::istreambuf_iterator<char>(flux), {}};
    if (!flux.good() && !flux.eof()) {
        return echec("nouveau programme illisible");
    }
    const std::wstring_view commande = argv[1];
    if (commande == L"remplacer" && argc == 4) {
        constexpr std::array<std::pair<std::wstring_view, EtapeDuRemplacement>, 5> etapes{{
            {L"cree", EtapeDuRemplacement::cree},
            {L"ecrit", EtapeDuRemplacement::ecrit},
            {L"synchronise", EtapeDuRemplacement::synchronise},
            {L"mis_de_cote", EtapeDuRemplacement::mis_de_cote},
            {L"renomme", EtapeDuRemplacement::renomme},
        }};
        for (const auto& [nom, etape] : etapes) {
            if (nom == argv[3]) {
                etape_d_arret = etape;
                arret_demande = true;
            }
        }
        auto r = systeme::remplacer_en_place(moi, octets, suivre, true);
        return r ? 0 : echec(r.error());
    }
    auto r = systeme::remplacer_en_place(moi, octets, nullptr, true);
    if (!r) {
        return echec(r.error());
    }
    if (commande == L"garder") {
        r = systeme::oublier_le_precedent(moi);
    } else if (commande == L"revenir") {
        r = systeme::remettre_le_precedent(moi);
    } else {
        return echec("commande inconnue");
    }
    return r ? 0 : echec(r.error());
}
