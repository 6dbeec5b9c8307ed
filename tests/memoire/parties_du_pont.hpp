/*
 * Builds in one object the desktop, window and update parts that the bridge is handed, wired to
 * one another over a single shell, HTTP client and runtime. Members are built in declaration
 * order, whatever the order of the initialiser list, and the wiring leans on it: each part stands
 * below the ones it is given. The installer holds a mutex, so the whole can be neither copied nor
 * moved.
 */
#pragma once

#include "bureau/bureau.hpp"
#include "bureau/fenetre.hpp"
#include "bureau/liens_profonds.hpp"
#include "bureau/tenue.hpp"
#include "commun/runtime.hpp"
#include "maj/facilite.hpp"
#include "maj/maj_au_lancement.hpp"
#include "maj/tache.hpp"
#include "memoire/bureau_memoire.hpp"
#include "memoire/discord_memoire.hpp"
#include "memoire/maj_memoire.hpp"

#include <optional>

namespace quillmoor::memoire {

// The parts start-up always hands the bridge, over the in-memory platform, for
// the command tests that look at none of them: a test that looks at one builds
// its own and hands it instead.
struct PartiesDuPont {
    // The same shell serves as windows, views and loop. Keep `coquille`, `http` and `runtime`
    // alive longer than this object, since its parts work through them. The lambdas answer nullopt
    // on every call.
    PartiesDuPont(plateforme::Coquille& coquille, plateforme::ClientHttp& http, Runtime& runtime)
        : fenetrage{.fenetres = coquille,
                    .vues = coquille,
                    .boucle = coquille,
                    .tenue = tenue,
                    .dossier = [] { return std::nullopt; }},
          facilite(http, installateur, maj::ReglagesDeMaj{}), mises_a_jour{
                                                                  .boucle = coquille,
                                                                  .fenetres = coquille,
                                                                  .vues = coquille,
                                                                  .maj = maj_au_lancement,
                                                                  .raison_d_attendre = [] { return std::nullopt; },
                                                                  .facilite = facilite,
                                                                  .runtime = runtime,
                                                                  .enregistrer_la_place = {},
                                                                  .dossier = [] { return std::nullopt; },
                                                              }
    {
    }

    CoffreMemoire coffre;
    NotificationsMemoire notifications;
    DemarrageMemoire demarrage;
    PlateauMemoire plateau;
    bureau::LiensProfonds liens{{"brenvik"}};
    bureau::Bureau bureau{coffre, notifications, demarrage, plateau, liens};
    // Must stay above `fenetrage`, which is given it: moved below, it would be handed over before
    // being built.
    bureau::Tenue tenue;
    bureau::Fenetrage fenetrage;
    ClientDiscordMemoire discord;
    maj::MajAuLancement maj_au_lancement;
    InstallateurMemoire installateur;
    maj::FaciliteDeMaj facilite;
    maj::ContexteDeMaj mises_a_jour;
};

} // namespace quillmoor::memoire
