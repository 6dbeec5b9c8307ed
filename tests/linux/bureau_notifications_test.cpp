// Notifications against dunst on the private session bus, read back from its history.
#include "linux/bureau_session.hpp"
#include "plateforme/linux/notifications_dbus.hpp"

#include <optional>
#include <string>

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

} // namespace
} // namespace quillmoor
