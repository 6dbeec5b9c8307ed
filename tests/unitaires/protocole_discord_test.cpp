// The Discord IPC protocol over a byte stream whose every read and write is
// scripted: the stops half-way that real sockets and pipes give only by chance.
#include "plateforme/protocole_discord.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <variant>

namespace quillmoor {
namespace {

using plateforme::ActiviteDiscord;
using plateforme::FluxDiscord;
using plateforme::InstantDiscord;
using plateforme::PanneDuFlux;
using plateforme::ResultatDuFlux;

std::string trame(std::uint32_t code, const std::string& charge)
{
    std::string t(8, '\0');
    const auto longueur = static_cast<std::uint32_t>(charge.size());
    for (std::size_t i = 0; i < 4; ++i) {
        t[i] = static_cast<char>((code >> (8U * i)) & 0xFFU);
        t[4 + i] = static_cast<char>((longueur >> (8U * i)) & 0xFFU);
    }
    return t + charge;
}

const std::string ready = trame(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");

// One step of the script: bytes that arrive (or room for that many bytes to
// leave), or a failure.
using Pas = std::variant<std::string, std::size_t, PanneDuFlux>;

struct Script {
    std::deque<Pas> lectures;
    std::deque<Pas> ecritures; // once empty, every write goes through whole
    std::string ecrit;
    bool libere = false;
};

class FluxScripte final : public FluxDiscord {
public:
    explicit FluxScripte(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    ~FluxScripte() override { script_->libere = true; }

    ResultatDuFlux<std::size_t> ecrire(std::span<const char> octets, InstantDiscord) override
    {
        std::size_t n = octets.size();
        if (!script_->ecritures.empty()) {
            const Pas pas = script_->ecritures.front();
            script_->ecritures.pop_front();
            if (const auto* panne = std::get_if<PanneDuFlux>(&pas)) {
                return std::unexpected(*panne);
            }
            n = std::min(n, std::get<std::size_t>(pas));
        }
        script_->ecrit.append(octets.data(), n);
        return n;
    }

    ResultatDuFlux<std::size_t> lire(std::span<char> tampon, InstantDiscord) override
    {
        if (script_->lectures.empty()) {
            return std::unexpected(PanneDuFlux{.sorte = PanneDuFlux::delai_depasse, .detail = {}});
        }
        Pas& pas = script_->lectures.front();
        if (const auto* panne = std::get_if<PanneDuFlux>(&pas)) {
            const PanneDuFlux p = *panne;
            script_->lectures.pop_front();
            return std::unexpected(p);
        }
        auto& octets = std::get<std::string>(pas);
        const std::size_t n = std::min(tampon.size(), octets.size());
        std::copy_n(octets.begin(), n, tampon.begin());
        octets.erase(0, n);
        if (octets.empty()) {
            script_->lectures.pop_front();
        }
        return n;
    }

    void fermer() override {}

private:
    std::shared_ptr<Script> script_;
};

const PanneDuFlux delai{.sorte = PanneDuFlux::delai_depasse, .detail = {}};

// A failure inside a frame leaves the stream out of step: the connection keeps
// that failure and lets the stream go. One before a frame's first byte does not.
TEST(ProtocoleDiscord, UnArretEnCoursDeTrameRompLaConnexion)
{
    struct Cas {
        const char* nom;
        std::deque<Pas> lectures;  // after READY
        std::deque<Pas> ecritures; // from the command on
        std::string erreur;
        bool rompt;
    };
    const Cas cas[] = {
        {"ecriture arretee avant le premier octet", {}, {delai}, "Discord ne repond pas (delai depasse)", false},
        {"ecriture arretee a mi-trame", {}, {std::size_t{5}, delai}, "Discord ne repond pas (delai depasse)", true},
        {"ecriture en panne a mi-trame",
         {},
         {std::size_t{9}, PanneDuFlux{.sorte = PanneDuFlux::rompue, .detail = "Broken pipe"}},
         "connexion a Discord rompue : Broken pipe",
         true},
        {"lecture arretee avant le premier octet", {delai}, {}, "Discord ne repond pas (delai depasse)", false},
        {"lecture arretee dans l'entete",
         {std::string("\x01\x00\x00", 3), delai},
         {},
         "Discord ne repond pas (delai depasse)",
         true},
        {"lecture arretee dans la charge",
         {ready.substr(0, 12), delai},
         {},
         "Discord ne repond pas (delai depasse)",
         true},
        {"fin de flux entre deux trames",
         {PanneDuFlux{.sorte = PanneDuFlux::fermee, .detail = {}}},
         {},
         "connexion a Discord fermee",
         true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        auto script = std::make_shared<Script>();
        script->lectures.emplace_back(ready);
        auto connexion = plateforme::saluer_discord(std::make_unique<FluxScripte>(script), "1318400000000000000", 42,
                                                    {.reponse = std::chrono::seconds(20)});
        ASSERT_TRUE(connexion) << connexion.error();
        script->lectures.insert(script->lectures.end(), c.lectures.begin(), c.lectures.end());
        script->ecritures = c.ecritures;

        EXPECT_EQ((*connexion)->definir_l_activite(ActiviteDiscord{.details = "Bots"}),
                  Resultat<void>(Echec(c.erreur)));
        EXPECT_EQ(script->libere, c.rompt);
        const std::size_t ecrits = script->ecrit.size();
        const auto ensuite = (*connexion)->effacer_l_activite();
        if (c.rompt) {
            EXPECT_EQ(ensuite, Resultat<void>(Echec(c.erreur)));
            EXPECT_EQ(script->ecrit.size(), ecrits); // nothing more reaches a stream out of step
        } else {
            // The next command goes out whole, in step (its answer never comes here).
            EXPECT_EQ(ensuite, Resultat<void>(Echec("Discord ne repond pas (delai depasse)")));
            ASSERT_GT(script->ecrit.size(), ecrits + 8);
            const auto commande = nlohmann::json::parse(script->ecrit.substr(ecrits + 8), nullptr, false);
            EXPECT_EQ(commande.value("args", nlohmann::json()), (nlohmann::json{{"pid", 42}}));
        }
    }
}

} // namespace
} // namespace quillmoor
