#pragma once

// What every back end of the notifications answers alike, read back from the
// desktop's notification server as far as it lets the bench read it: each
// back end's test program instantiates this suite with a bench of its own.
#include "plateforme/notifications.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillmoor::contrats {

struct NotificationMontree {
    std::string titre;
    std::string corps;

    friend bool operator==(const NotificationMontree&, const NotificationMontree&) = default;
};

inline void PrintTo(const NotificationMontree& n, std::ostream* flux)
{
    *flux << '{' << n.titre << " | " << n.corps << '}';
}

// Made ready to show notifications (on Windows, with the icon they show on).
class BancDesNotifications {
public:
    BancDesNotifications() = default;
    BancDesNotifications(const BancDesNotifications&) = delete;
    BancDesNotifications& operator=(const BancDesNotifications&) = delete;
    virtual ~BancDesNotifications() = default;

    [[nodiscard]] virtual plateforme::Notifications& notifications() = 0;
    // Runs the event loop until `condition` holds; false after a generous
    // safety net, so a broken rule fails instead of hanging.
    [[nodiscard]] virtual bool attendre(const std::function<bool()>& condition) = 0;
    // What the desktop showed since the bench was made, oldest first; none
    // where it does not let them be read.
    [[nodiscard]] virtual std::optional<std::vector<NotificationMontree>> montrees() = 0;
    // The user clicks the newest notification shown.
    virtual void cliquer() = 0;
};

struct DosDesNotifications {
    std::string nom;
    std::function<std::unique_ptr<BancDesNotifications>()> creer;
};

inline void PrintTo(const DosDesNotifications& dos, std::ostream* flux)
{
    *flux << dos.nom;
}

inline std::string nom_du_dos_des_notifications(const ::testing::TestParamInfo<DosDesNotifications>& dos)
{
    return dos.param.nom;
}

class ContratDesNotifications : public ::testing::TestWithParam<DosDesNotifications> {
protected:
    void SetUp() override { banc_ = GetParam().creer(); }
    BancDesNotifications& banc() { return *banc_; }

private:
    std::unique_ptr<BancDesNotifications> banc_;
};

} // namespace quillmoor::contrats
