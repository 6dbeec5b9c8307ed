// Starting with the session through the user's Run key, against the system's
// registry (wine's under CI): the seam's contract, and what only this back end
// does.
#include "contrats/demarrage.hpp"
#include "plateforme/windows/demarrage_registre.hpp"

#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

// The first key holds the command to start, the second the user's on or off choice, under the same
// value name. An entry is active only if the two agree.
const wchar_t* const run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const approbation = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Each test its own value, so that parallel runs never share one.
std::string nom_du_test()
{
    return std::string("Quillmoor-") + testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Widens byte by byte, which is right for ASCII only; the names used here come from test
// identifiers.
std::wstring large(const std::string& s)
{
    return {s.begin(), s.end()};
}

// The bytes are written as given, with no terminator added, so callers include the final NUL of a
// string themselves. A failed ASSERT leaves this function but not the test that called it.
void poser(const wchar_t* cle, const std::string& nom, DWORD type, const std::vector<BYTE>& octets)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, cle, large(nom).c_str(), type, octets.data(),
                              static_cast<DWORD>(octets.size())),
              ERROR_SUCCESS);
}

// The value's type and bytes, or REG_NONE when it is missing.
std::pair<DWORD, std::vector<BYTE>> valeur(const wchar_t* cle, const std::string& nom)
{
    DWORD type = REG_NONE;
    DWORD taille = 0;
    // The first call, without a buffer, only asks for the size. RRF_NOEXPAND keeps a REG_EXPAND_SZ
    // value as stored instead of replacing its variables.
    if (RegGetValueW(HKEY_CURRENT_USER, cle, large(nom).c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &taille) !=
        ERROR_SUCCESS) {
        return {REG_NONE, {}};
    }
    std::vector<BYTE> octets(taille);
    RegGetValueW(HKEY_CURRENT_USER, cle, large(nom).c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, octets.data(), &taille);
    // The size announced for a string may include room for an extra NUL; the second call gives the
    // real one.
    octets.resize(taille);
    return {type, octets};
}

std::string etroit(const wchar_t* s)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string sortie(static_cast<std::size_t>(std::max(n, 1)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, s, -1, sortie.data(), n, nullptr, nullptr);
    sortie.resize(sortie.size() - 1);
    return sortie;
}

// The entry of a value of its own, read as the shell splits a command line.
class BancRegistre final : public contrats::BancDuDemarrage {
public:
    ~BancRegistre() override { (void)demarrage_->desactiver(); }
    plateforme::DemarrageSysteme& demarrage() override { return *demarrage_; }
    std::string programme() const override { return "C:\\Program Files\\Quillmoor\\quillmoor.exe"; }
    std::vector<std::string> commande_lancee() const override
    {
        const auto [type, octets] = valeur(run, nom_);
        if (type != REG_SZ || octets.size() < 2) {
            return {};
        }
        const std::wstring commande(reinterpret_cast<const wchar_t*>(octets.data()), octets.size() / 2 - 1);
        int n = 0;
        LPWSTR* mots = ::CommandLineToArgvW(commande.c_str(), &n);
        std::vector<std::string> argv;
        for (int i = 0; mots != nullptr && i < n; ++i) {
            argv.push_back(etroit(mots[i]));
        }
        ::LocalFree(mots);
        return argv;
    }
    // As the Settings app does: an odd first byte, then when it happened.
    void couper_comme_l_utilisateur() override
    {
        poser(approbation, nom_, REG_BINARY, {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01});
    }

private:
    std::string nom_ = nom_du_test() + "-contrat";
    std::unique_ptr<plateforme::DemarrageSysteme> demarrage_ =
        plateforme::systeme::creer_demarrage_registre(nom_, programme());
};

using contrats::ContratDuDemarrage;
INSTANTIATE_TEST_SUITE_P(Registre, ContratDuDemarrage,
                         ::testing::Values(contrats::DosDuDemarrage{"registre",
                                                                    [] { return std::make_unique<BancRegistre>(); }}),
                         contrats::nom_du_demarrage);

class DemarrageRegistreTest : public testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so that no startup entry is left in the user's
    // registry.
    ~DemarrageRegistreTest() override { (void)demarrage->desactiver(); }

    // Must stay declared before demarrage, whose initializer uses it.
    std::string nom = nom_du_test();
    std::unique_ptr<plateforme::DemarrageSysteme> demarrage =
        plateforme::systeme::creer_demarrage_registre(nom, "C:\\Program Files\\Quillmoor\\quillmoor.exe");
};

// What the shell and the Settings app read: the quoted path as a string, and an
// approval undone by the user made again.
TEST_F(DemarrageRegistreTest, LaValeurEtSonApprobation)
{
    ASSERT_TRUE(demarrage->activer());
    const auto [type, octets] = valeur(run, nom);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    const std::wstring commande(reinterpret_cast<const wchar_t*>(octets.data()), octets.size() / 2 - 1);
    EXPECT_EQ(commande, L"\"C:\\Program Files\\Quillmoor\\quillmoor.exe\"");

    poser(approbation, nom, REG_BINARY, {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01});
    ASSERT_TRUE(demarrage->activer());
    EXPECT_EQ(valeur(approbation, nom).second.at(0), 2);

    ASSERT_TRUE(demarrage->desactiver());
    EXPECT_EQ(valeur(run, nom).first, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(valeur(approbation, nom).first, static_cast<DWORD>(REG_NONE));
}

// What another program or the user left in the registry.
TEST_F(DemarrageRegistreTest, ValeursEtrangeres)
{
    struct Cas {
        DWORD type;
        std::vector<BYTE> octets;
        std::vector<BYTE> approbation; // empty: none
        Resultat<bool> attendu;
    };
    // Only string types are accepted, and REG_MULTI_SZ is not one of them. For the approval the
    // parity of the first byte decides: 6 is on, 7 is off, even when the value has 4 bytes instead
    // of 12. The last row holds 71680 bytes, above the limit of 65536.
    const Cas cas[] = {
        {REG_DWORD, {1, 0, 0, 0}, {}, Echec("valeur de demarrage illisible : type 4 au lieu d'une chaine")},
        {REG_BINARY, {'"', 0, 'x', 0}, {}, Echec("valeur de demarrage illisible : type 3 au lieu d'une chaine")},
        {REG_MULTI_SZ, {'x', 0, 0, 0, 0, 0}, {}, Echec("valeur de demarrage illisible : type 7 au lieu d'une chaine")},
        {REG_EXPAND_SZ, {'%', 0, 'x', 0, '%', 0, 0, 0}, {}, true},
        {REG_SZ, {'x', 0, 0, 0}, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {REG_SZ, {'x', 0, 0, 0}, {7, 0, 0, 0}, false},
        {REG_SZ, std::vector<BYTE>(70 * 1024, 'x'), {}, Echec("valeur du registre trop grande : plus de 65536 octets")},
    };
    for (const auto& c : cas) {
        poser(run, nom, c.type, c.octets);
        if (!c.approbation.empty()) {
            poser(approbation, nom, REG_BINARY, c.approbation);
        }
        EXPECT_EQ(demarrage->actif(), c.attendu) << "type " << c.type;
        // Whatever was there, activating writes a proper entry.
        ASSERT_TRUE(demarrage->activer());
        EXPECT_EQ(demarrage->actif(), Resultat<bool>(true));
        // Removes both values, so the next row starts from an empty registry and a row without
        // approval really has none.
        ASSERT_TRUE(demarrage->desactiver());
    }
}

} // namespace
} // namespace quillmoor
