// One running instance per logon: the named mutex and the pipe that carries a
// later launch's arguments and working folder, against the system's own objects
// (wine's under CI).
#include "memoire/journal_d_erreurs.hpp"
#include "plateforme/windows/instance_unique.hpp"
#include "plateforme/windows/texte_windows.hpp"
#include "plateforme/windows/utilisateur.hpp"

#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <mutex>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

using plateforme::systeme::devenir_l_instance;
using plateforme::systeme::DureesDeLInstance;
using plateforme::systeme::Lancement;

// Long enough for any machine when the other side does answer.
constexpr DureesDeLInstance genereuses{.attente = std::chrono::seconds(20)};

// What the running instance received, in order.
class Recus {
public:
    std::function<void(Lancement)> recevoir()
    {
        return [this](Lancement l) {
            std::scoped_lock v(verrou_);
            lancements_.push_back(std::move(l));
        };
    }
    std::vector<Lancement> lancements() const
    {
        std::scoped_lock v(verrou_);
        return lancements_;
    }

private:
    mutable std::mutex verrou_;
    std::vector<Lancement> lancements_;
};

// Each test its own names, so that parallel runs never share them.
std::string nom_du_test()
{
    return "quillmoor-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(InstanceUnique, LesLancementsSuivantsPassentALaPremiere)
{
    Recus recus;
    const Lancement premier{{"C:\\Quillmoor\\quillmoor.exe"}, "C:\\"};
    auto instance = devenir_l_instance(nom_du_test(), premier, recus.recevoir(), genereuses);
    ASSERT_TRUE(instance) << instance.error();
    ASSERT_NE(*instance, nullptr);

    // Accents, an emoji, quotes, spaces and a deep link: they arrive byte for byte.
    const Lancement lien{
        {"C:\\Quillmoor\\quillmoor.exe", "brenvik://connexion?code=a b\"c", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
        "C:\\Users\\L\xC3\xA9o\\Documents"};
    const Lancement vide{{}, ""};
    for (const auto& l : {lien, vide}) {
        Recus jamais;
        auto transmis = devenir_l_instance(nom_du_test(), l, jamais.recevoir(), genereuses);
        ASSERT_TRUE(transmis) << transmis.error();
        EXPECT_EQ(*transmis, nullptr);
        EXPECT_TRUE(jamais.lancements().empty());
    }
    // The running instance took each launch before it answered.
    EXPECT_EQ(recus.lancements(), (std::vector<Lancement>{lien, vide}));

    // Once it has ended, the next launch is the running instance.
    instance->reset();
    Recus suivants;
    auto apres = devenir_l_instance(nom_du_test(), premier, suivants.recevoir(), genereuses);
    ASSERT_TRUE(apres) << apres.error();
    EXPECT_NE(*apres, nullptr);
}

std::string entete(std::uint32_t longueur)
{
    std::string e(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        e[i] = static_cast<char>((longueur >> (8U * i)) & 0xFFU);
    }
    return e;
}

std::string trame(const std::string& charge)
{
    return entete(static_cast<std::uint32_t>(charge.size())) + charge;
}

// Whatever another program sends on the pipe is dropped with a line, and the
// launch after it still gets through.
TEST(InstanceUnique, UnAppelantHostileNeBloquePasLesSuivants)
{
    struct Cas {
        const char* nom;
        std::string octets;
        std::string ligne;
    };
    const Cas cas[] = {
        {"longueur geante", entete(0xFFFFFFFFU), "lancement ignore : 4294967295 octets annonces, 524288 au plus"},
        {"coupe", entete(100) + "{\"argu", "lancement ignore : connexion coupee"},
        {"silencieux", std::string(), "lancement ignore : delai depasse"},
        {"pas du JSON", trame("{\"a\":"), "lancement ignore : JSON illisible : "},
        {"arguments pas une liste", trame(R"({"arguments":"a","dossier":"."})"),
         "lancement ignore : cle \"arguments\" absente ou pas une liste"},
        {"argument pas un texte", trame(R"({"arguments":[1],"dossier":""})"),
         "lancement ignore : un argument n'est pas un texte"},
        {"sans dossier", trame(R"({"arguments":[]})"), "lancement ignore : cle \"dossier\" absente"},
    };
    Recus recus;
    // The silent caller holds the instance this long.
    auto instance =
        devenir_l_instance(nom_du_test(), {}, recus.recevoir(), {.pour_parler = std::chrono::milliseconds(300)});
    ASSERT_TRUE(instance) << instance.error();
    const auto tube_lu = plateforme::systeme::tube_de_l_instance(nom_du_test());
    ASSERT_TRUE(tube_lu) << tube_lu.error();
    const std::string tube = *tube_lu;
    const Lancement suivant{{"quillmoor.exe", "brenvik://x"}, "C:\\"};
    std::size_t attendus = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        memoire::JournalDErreurs journal("[bureau] ");
        {
            const HANDLE h =
                ::CreateFileA(tube.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            DWORD ecrits = 0;
            if (!c.octets.empty()) {
                ASSERT_NE(::WriteFile(h, c.octets.data(), static_cast<DWORD>(c.octets.size()), &ecrits, nullptr), 0);
            }
            if (c.octets.empty()) {
                // Stays connected, saying nothing, past the instance's wait.
                auto transmis = devenir_l_instance(nom_du_test(), suivant, {}, genereuses);
                ASSERT_TRUE(transmis) << transmis.error();
            }
            ::CloseHandle(h);
        }
        if (!c.octets.empty()) {
            auto transmis = devenir_l_instance(nom_du_test(), suivant, {}, genereuses);
            ASSERT_TRUE(transmis) << transmis.error();
        }
        EXPECT_EQ(recus.lancements().size(), ++attendus);
        EXPECT_EQ(recus.lancements().back(), suivant);
        const auto lignes = journal.lignes();
        ASSERT_EQ(lignes.size(), 1U);
        EXPECT_TRUE(lignes[0].starts_with("[bureau] " + c.ligne)) << lignes[0];
    }
}

// Pipe names are the whole machine's: the running instance's carries its
// user's SID and session, and only that user may open it, for anything.
TEST(InstanceUnique, LeTubeNeSOuvreQuASonUtilisateur)
{
    Recus recus;
    auto instance = devenir_l_instance(nom_du_test(), {}, recus.recevoir(), genereuses);
    ASSERT_TRUE(instance) << instance.error();
    const auto sid = plateforme::systeme::utilisateur_du_processus(::GetCurrentProcess());
    ASSERT_TRUE(sid) << sid.error();
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    const auto tube = plateforme::systeme::tube_de_l_instance(nom_du_test());
    ASSERT_TRUE(tube) << tube.error();
    EXPECT_EQ(*tube, "\\\\.\\pipe\\" + nom_du_test() + "-" + *sid + "-" + std::to_string(session));

    const HANDLE h = ::CreateFileA(tube->c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descripteur = nullptr;
    const DWORD lu = ::GetSecurityInfo(h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                                       &descripteur);
    ::CloseHandle(h);
    ASSERT_EQ(lu, static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(acl, nullptr) << "une liste nulle laisse entrer tout le monde";
    std::vector<std::string> entrees;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* brute = nullptr;
        ASSERT_NE(::GetAce(acl, i, &brute), 0);
        const auto* entete_ace = static_cast<const ACE_HEADER*>(brute);
        if (entete_ace->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            entrees.push_back("type " + std::to_string(entete_ace->AceType));
            continue;
        }
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(brute);
        char* texte = nullptr;
        ASSERT_NE(::ConvertSidToStringSidA(const_cast<DWORD*>(&ace->SidStart), &texte), 0);
        entrees.push_back(std::string(texte) +
                          ((ace->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS ? " tout" : " partiel"));
        ::LocalFree(texte);
    }
    ::LocalFree(descripteur);
    EXPECT_EQ(entrees, std::vector<std::string>{*sid + " tout"});
}

// A later launch from a process of its own: its command line, split as every
// Windows program splits it, and its working folder reach the running instance.
TEST(InstanceUnique, UnAutreProcessusTransmetSonLancement)
{
    Recus recus;
    auto instance = devenir_l_instance(nom_du_test(), {}, recus.recevoir(), genereuses);
    ASSERT_TRUE(instance) << instance.error();
    ASSERT_NE(*instance, nullptr);

    std::wstring temporaire(MAX_PATH + 1, L'\0');
    temporaire.resize(::GetTempPathW(MAX_PATH + 1, temporaire.data()));
    const std::wstring dossier = temporaire + L"quillmoor-lanceur-\u00e9-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_NE(::CreateDirectoryW(dossier.c_str(), nullptr), 0);
    const std::string nom = nom_du_test();
    ASSERT_NE(::SetEnvironmentVariableW(L"QUILLMOOR_INSTANCE", std::wstring(nom.begin(), nom.end()).c_str()), 0);

    const std::string lanceur = QUILLMOOR_LANCEUR;
    const std::wstring programme(lanceur.begin(), lanceur.end());
    std::wstring ligne =
        L"\"" + programme + L"\" brenvik://connexion?code=a \"deux mots\" \"guillemet \\\"dedans\" \u00e9t\u00e9";
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof(demarrage);
    PROCESS_INFORMATION processus{};
    const BOOL parti = ::CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        dossier.c_str(), &demarrage, &processus);
    ::SetEnvironmentVariableW(L"QUILLMOOR_INSTANCE", nullptr);
    ASSERT_NE(parti, 0);
    ::CloseHandle(processus.hThread);
    // A safety net only: the launch ends as soon as the instance has answered.
    EXPECT_EQ(::WaitForSingleObject(processus.hProcess, 60'000), WAIT_OBJECT_0);
    DWORD statut = 0;
    ::GetExitCodeProcess(processus.hProcess, &statut);
    ::CloseHandle(processus.hProcess);
    ::RemoveDirectoryW(dossier.c_str());
    EXPECT_EQ(statut, 0U);

    const auto dossier_utf8 = plateforme::systeme::en_utf8(dossier);
    ASSERT_TRUE(dossier_utf8);
    const Lancement attendu{
        {lanceur, "brenvik://connexion?code=a", "deux mots", "guillemet \"dedans", "\xC3\xA9t\xC3\xA9"}, *dossier_utf8};
    EXPECT_EQ(recus.lancements(), std::vector<Lancement>{attendu});
}

TEST(InstanceUnique, LancementDeCeProcessus)
{
    const auto lancement = plateforme::systeme::lancement_de_ce_processus();
    ASSERT_TRUE(lancement) << lancement.error();
    ASSERT_FALSE(lancement->arguments.empty());
    EXPECT_TRUE(lancement->arguments[0].ends_with("quillmoor-tests-windows.exe")) << lancement->arguments[0];
    char dossier[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryA(MAX_PATH, dossier), 0U);
    EXPECT_EQ(lancement->dossier, dossier);
}

} // namespace
} // namespace quillmoor
