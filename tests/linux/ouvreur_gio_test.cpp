// The link opener's contract against GIO's launcher, whose browser is a
// desktop entry of the test's own, set as the handler of web addresses: a
// script that writes each address it is given into a pipe the bench reads.
#include "contrats/ouvreur.hpp"
#include "memoire/dossier_temporaire.hpp"
#include "plateforme/linux/facilites.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quillmoor::contrats {
namespace {

namespace fs = std::filesystem;

// Set up once per process: GLib reads the user's folders once and keeps them,
// so the variables that place the handler stay set for the process's lifetime.
class NavigateurDEssai {
public:
    NavigateurDEssai()
    {
        const fs::path donnees = dossier_ / "donnees";
        const fs::path config = dossier_ / "config";
        const fs::path script = dossier_ / "navigateur.sh";
        const fs::path tube = dossier_ / "lancements";
        std::error_code e;
        fs::create_directories(donnees / "applications", e);
        fs::create_directories(config, e);
        std::ofstream(script) << fmt::format("#!/bin/sh\nprintf '%s\\n' \"$1\" > '{}'\n", tube.string());
        fs::permissions(script, fs::perms::owner_all, e);
        std::ofstream(donnees / "applications" / "quillmoor-navigateur-d-essai.desktop")
            << fmt::format("[Desktop Entry]\nType=Application\nName=Navigateur d'essai\nExec={} %u\n"
                           "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nTerminal=false\n",
                           script.string());
        std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                                   "x-scheme-handler/http=quillmoor-navigateur-d-essai.desktop\n"
                                                   "x-scheme-handler/https=quillmoor-navigateur-d-essai.desktop\n";
        if (::mkfifo(tube.c_str(), 0600) != 0) {
            panne_ = "tube impossible";
            return;
        }
        // Open for writing too: the pipe never reads as ended between two launches.
        tube_ = ::open(tube.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (tube_ < 0) {
            panne_ = "tube illisible";
            return;
        }
        ::setenv("XDG_DATA_HOME", donnees.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (fs::path(g_get_user_data_dir()) != donnees || fs::path(g_get_user_config_dir()) != config) {
            panne_ = "GLib a deja lu les dossiers de l'utilisateur";
        }
    }
    NavigateurDEssai(const NavigateurDEssai&) = delete;
    NavigateurDEssai& operator=(const NavigateurDEssai&) = delete;
    ~NavigateurDEssai()
    {
        if (tube_ >= 0) {
            ::close(tube_);
        }
    }
    [[nodiscard]] const std::string& panne() const { return panne_; }

    // The lines written so far, waiting (bounded) until there are `combien`.
    std::vector<std::string> lire(std::size_t combien)
    {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            char morceau[4096];
            const auto lu = ::read(tube_, morceau, sizeof morceau);
            if (lu > 0) {
                tampon_.append(morceau, static_cast<std::size_t>(lu));
                continue;
            }
            if (std::count(tampon_.begin(), tampon_.end(), '\n') >= static_cast<std::ptrdiff_t>(combien)) {
                break;
            }
            const auto reste =
                std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            if (reste.count() <= 0) {
                break;
            }
            pollfd attente{.fd = tube_, .events = POLLIN, .revents = 0};
            (void)::poll(&attente, 1, static_cast<int>(reste.count()));
        }
        std::vector<std::string> lignes;
        std::size_t debut = 0;
        for (auto fin = tampon_.find('\n'); fin != std::string::npos; fin = tampon_.find('\n', debut)) {
            lignes.push_back(tampon_.substr(debut, fin - debut));
            debut = fin + 1;
        }
        tampon_.erase(0, debut);
        return lignes;
    }

private:
    memoire::DossierTemporaire dossier_;
    std::string panne_;
    int tube_ = -1;
    std::string tampon_;
};

NavigateurDEssai& navigateur()
{
    static NavigateurDEssai n;
    return n;
}

class BancGio final : public BancOuvreur {
public:
    BancGio()
    {
        // What an earlier test's launches left is not this one's.
        if (navigateur().panne().empty()) {
            (void)navigateur().lire(0);
        }
    }
    std::string panne() const override { return navigateur().panne(); }
    plateforme::Ouvreur& ouvreur() override { return *ouvreur_; }
    bool navigateur_de_remplacement() const override { return true; }
    std::vector<std::string> attendre_les_lancements(std::size_t combien) override
    {
        return navigateur().lire(combien);
    }

private:
    std::unique_ptr<plateforme::Ouvreur> ouvreur_ = plateforme::systeme::creer_ouvreur();
};

INSTANTIATE_TEST_SUITE_P(Gio, ContratOuvreur,
                         ::testing::Values(DosOuvreur{"gio", [] { return std::make_unique<BancGio>(); }}),
                         nom_du_dos_ouvreur);

} // namespace
} // namespace quillmoor::contrats
