// The cases of the notifications' contract.
#include "contrats/notifications.hpp"

#include <string_view>

namespace quillmoor::contrats {

// Each is answered once, in the order asked, and shown as given.
TEST_P(ContratDesNotifications, MontreesDansLOrdre)
{
    const std::vector<NotificationMontree> demandees{
        {"Bot hors ligne", "Mon bot ne répond plus"},
        {"Titre seul", ""},
        {"Bot en ligne", "Bot Alpha répond de nouveau"},
    };
    std::vector<std::string> fins;
    for (const auto& n : demandees) {
        banc().notifications().notifier(n.titre, n.corps, [&fins, titre = n.titre](Resultat<void> r) {
            fins.push_back(r ? titre : titre + " : " + r.error());
        });
    }
    ASSERT_TRUE(banc().attendre([&] { return fins.size() >= demandees.size(); }));
    EXPECT_EQ(fins, (std::vector<std::string>{"Bot hors ligne", "Titre seul", "Bot en ligne"}));
    if (const auto montrees = banc().montrees()) {
        EXPECT_EQ(*montrees, demandees);
    }
}

// A click on a notification runs the handler given last, for those shown
// before it was given too.
TEST_P(ContratDesNotifications, UnClicLanceLeDernierRappel)
{
    std::vector<std::string> clics;
    banc().notifications().au_clic([&] { clics.emplace_back("ancien"); });
    std::optional<Resultat<void>> fin;
    banc().notifications().notifier("Bot hors ligne", "Mon bot ne répond plus",
                                    [&](Resultat<void> r) { fin = std::move(r); });
    ASSERT_TRUE(banc().attendre([&] { return fin.has_value(); }));
    ASSERT_EQ(*fin, Resultat<void>());
    banc().notifications().au_clic([&] { clics.emplace_back("nouveau"); });

    banc().cliquer();
    ASSERT_TRUE(banc().attendre([&] { return !clics.empty(); }));
    EXPECT_EQ(clics, std::vector<std::string>{"nouveau"});
}

} // namespace quillmoor::contrats
