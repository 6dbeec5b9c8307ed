// Notifications against dunst on the private session bus, read back from its
// history: the notifications' contract, and what only this back end does (the
// application's name and icon, bodies kept as text by a server that reads markup).
#include "contrats/notifications.hpp"
#include "linux/bureau_session.hpp"
#include "plateforme/linux/notifications_dbus.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

using test::VariantPtr;

struct Montree {
    std::string appname;
    std::string summary;
    std::string body;
};

// dunst keeps closed notifications in its history; close them all, then read it.
std::vector<Montree> historique_de_dunst(GDBusConnection* c)
{
    constexpr const char* nom = "org.freedesktop.Notifications";
    constexpr const char* chemin = "/org/freedesktop/Notifications";
    (void)test::appeler(c, nom, chemin, "org.dunstproject.cmd0", "NotificationCloseAll", nullptr);
    VariantPtr h =
        test::appeler(c, nom, chemin, "org.dunstproject.cmd0", "NotificationListHistory", nullptr, "(aa{sv})");
    std::vector<Montree> montrees;
    // Without a reply the list is empty, and the caller's check on the count fails.
    if (!h) {
        return montrees;
    }
    GVariantIter* entrees = nullptr;
    // This allocates the iterator, freed after the loop; each entry taken from it is a reference
    // of its own, released at the end of its turn.
    g_variant_get(h.get(), "(aa{sv})", &entrees);
    GVariant* entree = nullptr;
    while ((entree = g_variant_iter_next_value(entrees)) != nullptr) {
        const auto texte = [&](const char* cle) {
            const gchar* v = nullptr;
            // The "&s" format lends a pointer into the entry, so the text is copied before the
            // entry is released. A missing key, or one of another type, gives an empty string.
            return g_variant_lookup(entree, cle, "&s", &v) != 0 ? std::string(v) : std::string();
        };
        montrees.push_back({texte("appname"), texte("summary"), texte("body")});
        g_variant_unref(entree);
    }
    g_variant_iter_free(entrees);
    return montrees;
}

constexpr const char* nom_du_serveur = "org.freedesktop.Notifications";
constexpr const char* chemin_du_serveur = "/org/freedesktop/Notifications";

// The desktop's part played by dunst, read and clicked through its own commands.
class BancDbus final : public contrats::BancDesNotifications {
public:
    BancDbus() : connexion_(test::autre_connexion()), deja_la_(historique_de_dunst(connexion_).size()) {}
    BancDbus(const BancDbus&) = delete;
    BancDbus& operator=(const BancDbus&) = delete;
    ~BancDbus() override { g_object_unref(connexion_); }

    plateforme::Notifications& notifications() override { return *notifications_; }
    bool attendre(const std::function<bool()>& condition) override { return test::attendre(condition); }
    std::optional<std::vector<contrats::NotificationMontree>> montrees() override
    {
        // The history is newest first, those of the earlier tests last.
        const auto historique = historique_de_dunst(connexion_);
        std::vector<contrats::NotificationMontree> montrees;
        for (std::size_t i = 0; i + deja_la_ < historique.size(); ++i) {
            montrees.push_back({historique[i].summary, historique[i].body});
        }
        std::ranges::reverse(montrees);
        return montrees;
    }
    // dunst's own "click": the default action of the notification on top.
    void cliquer() override
    {
        (void)test::appeler(connexion_, nom_du_serveur, chemin_du_serveur, "org.dunstproject.cmd0",
                            "NotificationAction", g_variant_new("(u)", 0U));
    }

private:
    GDBusConnection* connexion_;
    std::size_t deja_la_;
    std::unique_ptr<plateforme::Notifications> notifications_ =
        plateforme::systeme::creer_notifications_dbus("Quillmoor", "fr.brenvik.dashboard");
};

using contrats::ContratDesNotifications;
INSTANTIATE_TEST_SUITE_P(Dbus, ContratDesNotifications,
                         ::testing::Values(contrats::DosDesNotifications{"dbus",
                                                                         [] { return std::make_unique<BancDbus>(); }}),
                         contrats::nom_du_dos_des_notifications);

// Turns the callback into a plain return value by waiting until it has delivered a result. The
// optional stays empty until then, which keeps a missing answer apart from a failure that was
// reported.
Resultat<void> notifier(plateforme::Notifications& n, std::string_view titre, std::string_view corps)
{
    std::optional<Resultat<void>> fin;
    n.notifier(titre, corps, [&](Resultat<void> r) { fin = std::move(r); });
    EXPECT_TRUE(test::attendre([&] { return fin.has_value(); }));
    return fin.value_or(Echec("pas de reponse"));
}

TEST(NotificationsDbus, TexteBrutAttribueALApplication)
{
    auto notifications = plateforme::systeme::creer_notifications_dbus("Quillmoor", "fr.brenvik.dashboard");
    // History is read over a connection separate from the one that sends; the test owns it and
    // releases it at the end.
    GDBusConnection* c = test::autre_connexion();
    ASSERT_NE(c, nullptr);

    ASSERT_TRUE(notifier(*notifications, "Bot hors ligne", "Mon bot ne répond plus"));
    // dunst reads markup in bodies: the page's text must reach it as text, not as tags or links.
    ASSERT_TRUE(notifier(*notifications, "Alerte <i>x</i>", "<b>Mon bot</b> & <a href=\"https://x\">lien</a>"));

    const auto montrees = historique_de_dunst(c);
    // The history is dunst's own, not this test's: any other notification sent earlier in the same
    // session would change the count. Stopping here also protects the indexing below.
    ASSERT_EQ(montrees.size(), 2U);
    // Newest first.
    EXPECT_EQ(montrees[0].appname, "Quillmoor");
    // The title arrives unchanged, angle brackets included; only the body is escaped.
    EXPECT_EQ(montrees[0].summary, "Alerte <i>x</i>");
    // Angle brackets, ampersands and double quotes each become an entity, so the lone ampersand
    // between the two tags arrives as &amp;.
    EXPECT_EQ(montrees[0].body, "&lt;b&gt;Mon bot&lt;/b&gt; &amp; &lt;a href=&quot;https://x&quot;&gt;lien&lt;/a&gt;");
    EXPECT_EQ(montrees[1].appname, "Quillmoor");
    EXPECT_EQ(montrees[1].summary, "Bot hors ligne");
    EXPECT_EQ(montrees[1].body, "Mon bot ne répond plus");
    g_object_unref(c);
}

// D-Bus carries only UTF-8 without NUL: such text is mended on its way (where
// the shell's balloons refuse it), and the notification is still shown.
TEST(NotificationsDbus, TexteHorsUtf8Repare)
{
    auto notifications = plateforme::systeme::creer_notifications_dbus("Quillmoor", "fr.brenvik.dashboard");
    GDBusConnection* c = test::autre_connexion();
    ASSERT_NE(c, nullptr);
    (void)historique_de_dunst(c);
    const std::size_t avant = historique_de_dunst(c).size();

    ASSERT_TRUE(notifier(*notifications, "Ti\xFFtre", std::string("co\0rps \xC3\x28", 9)));
    const auto montrees = historique_de_dunst(c);
    ASSERT_EQ(montrees.size(), avant + 1);
    EXPECT_EQ(montrees[0].summary, "Ti\uFFFDtre");
    EXPECT_EQ(montrees[0].body, "co rps \uFFFD(");
    g_object_unref(c);
}

// What a Notify call carried, as a bus monitor saw it on its way to the server.
struct NotifyVu {
    std::string app_icon;
    std::vector<std::string> actions;
};

// Another connection turned into a bus monitor of Notify calls: it sees the
// very message the server gets.
class EspionDeNotify {
public:
    EspionDeNotify() : connexion_(test::autre_connexion())
    {
        if (connexion_ == nullptr) {
            return;
        }
        g_dbus_connection_add_filter(connexion_, &EspionDeNotify::filtrer, this, nullptr);
        const gchar* regles[] = {"type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
                                 nullptr};
        pret_ = static_cast<bool>(test::appeler(connexion_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                g_variant_new("(^asu)", regles, 0U)));
    }
    EspionDeNotify(const EspionDeNotify&) = delete;
    EspionDeNotify& operator=(const EspionDeNotify&) = delete;
    ~EspionDeNotify()
    {
        if (connexion_ != nullptr) {
            g_dbus_connection_close_sync(connexion_, nullptr, nullptr);
            g_object_unref(connexion_);
        }
    }

    bool pret() const { return pret_; }
    std::vector<NotifyVu> vus()
    {
        const std::lock_guard verrou(mutex_);
        return vus_;
    }

private:
    // Filters run on GDBus's own thread.
    static GDBusMessage* filtrer(GDBusConnection*, GDBusMessage* message, gboolean entrant, gpointer donnees)
    {
        auto* espion = static_cast<EspionDeNotify*>(donnees);
        GVariant* corps = g_dbus_message_get_body(message);
        if (entrant == 0 || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            return message; // the answer to BecomeMonitor among them
        }
        if (g_strcmp0(g_dbus_message_get_member(message), "Notify") == 0 && corps != nullptr &&
            g_variant_is_of_type(corps, G_VARIANT_TYPE("(susssasa{sv}i)"))) {
            NotifyVu vu;
            const gchar* icone = nullptr;
            GVariantIter* actions = nullptr;
            g_variant_get(corps, "(&su&s&s&sasa{sv}i)", nullptr, nullptr, &icone, nullptr, nullptr, &actions, nullptr,
                          nullptr);
            vu.app_icon = icone;
            const gchar* action = nullptr;
            while (g_variant_iter_next(actions, "&s", &action)) {
                vu.actions.emplace_back(action);
            }
            g_variant_iter_free(actions);
            const std::lock_guard verrou(espion->mutex_);
            espion->vus_.push_back(std::move(vu));
        }
        g_object_unref(message);
        return nullptr; // seen, not for this connection to answer
    }

    GDBusConnection* connexion_;
    bool pret_ = false;
    std::mutex mutex_;
    std::vector<NotifyVu> vus_;
};

// Without an icon mako and notification-daemon show none; without a default
// action a click only dismisses (what the click then does is the contract's).
TEST(NotificationsDbus, IconeDeLApplicationEtActionParDefaut)
{
    auto notifications = plateforme::systeme::creer_notifications_dbus("Quillmoor", "fr.brenvik.dashboard");
    EspionDeNotify espion;
    ASSERT_TRUE(espion.pret());

    ASSERT_TRUE(notifier(*notifications, "Bot hors ligne", "Mon bot ne répond plus"));
    ASSERT_TRUE(test::attendre([&] { return !espion.vus().empty(); }));
    const auto vus = espion.vus();
    ASSERT_EQ(vus.size(), 1U);
    EXPECT_EQ(vus[0].app_icon, "fr.brenvik.dashboard");
    EXPECT_EQ(vus[0].actions, (std::vector<std::string>{"default", "Afficher Quillmoor"}));
}

} // namespace
} // namespace quillmoor
