// The notifications' contract against the in-memory ones, the desktop's part
// played by the bench on what they recorded.
#include "contrats/notifications.hpp"
#include "memoire/bureau_memoire.hpp"

namespace quillmoor::contrats {
namespace {

// Answers the contract from the list of notifications the in-memory object recorded, and plays the
// user's click by calling its stored handler directly. No event loop or desktop takes part.
class BancMemoire final : public BancDesNotifications {
public:
    plateforme::Notifications& notifications() override { return notifications_; }
    // Checked once, without waiting: a condition that does not hold yet fails at once, so answers
    // must have come by the time of this call.
    bool attendre(const std::function<bool()>& condition) override { return condition(); }
    std::optional<std::vector<NotificationMontree>> montrees() override
    {
        std::vector<NotificationMontree> montrees;
        for (const auto& [titre, corps] : notifications_.montrees) {
            montrees.push_back({titre, corps});
        }
        return montrees;
    }
    void cliquer() override
    {
        // An empty std::function would throw when called, and with nothing shown there is nothing
        // to click.
        if (!notifications_.montrees.empty() && notifications_.clic) {
            notifications_.clic();
        }
    }

private:
    memoire::NotificationsMemoire notifications_;
};

INSTANTIATE_TEST_SUITE_P(Memoire, ContratDesNotifications,
                         ::testing::Values(DosDesNotifications{"memoire",
                                                               [] { return std::make_unique<BancMemoire>(); }}),
                         nom_du_dos_des_notifications);

} // namespace
} // namespace quillmoor::contrats
