// The tray icon on the private session bus, with the StatusNotifierWatcher played
// by the test: the tray's contract, and what only this back end does
// (registration, properties, the exported menu's ids, one icon per process).
#include "bureau/plateau.hpp"
#include "contrats/plateau.hpp"
#include "linux/bureau_session.hpp"
#include "memoire/plateforme_memoire.hpp"
#include "plateforme/linux/plateau_sni.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

using namespace quillmoor::bureau;

using test::VariantPtr;

// GDBus checks incoming calls against this description before it hands them on, so the handler can
// unpack one string without testing the type itself. The interface declares no property, hence the
// empty property handlers in the table below.
constexpr const char* xml_du_veilleur = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)XML";

// The watcher the desktop's panel would run: records the items that register.
class Veilleur {
public:
    // Exports the object before asking for the name: a tray that reacts to the name's arrival
    // calls the object straight away and has to find it there. The constructor returns once the
    // name is held, so a test can count on the watcher being visible on the bus.
    Veilleur() : connexion_(test::autre_connexion())
    {
        GError* erreur = nullptr;
        noeud_ = g_dbus_node_info_new_for_xml(xml_du_veilleur, &erreur);
        static const GDBusInterfaceVTable table{[](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                   const gchar*, GVariant* parametres,
                                                   GDBusMethodInvocation* invocation, gpointer d) {
                                                    const gchar* service = nullptr;
                                                    g_variant_get(parametres, "(&s)", &service);
                                                    // The handler gets the watcher back through the user
                                                    // data given at registration. The string is borrowed
                                                    // from the call's parameters, and emplace_back
                                                    // copies it before they go.
                                                    static_cast<Veilleur*>(d)->enregistres.emplace_back(service);
                                                    // An empty reply still has to be sent: it ends the
                                                    // call for the icon that registers, and it consumes
                                                    // the invocation.
                                                    g_dbus_method_invocation_return_value(invocation, nullptr);
                                                },
                                                nullptr,
                                                nullptr,
                                                {}};
        objet_ = g_dbus_connection_register_object(connexion_, "/StatusNotifierWatcher", noeud_->interfaces[0], &table,
                                                   this, nullptr, &erreur);
        EXPECT_NE(objet_, 0U);
        nom_ = g_bus_own_name_on_connection(
            connexion_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer d) { static_cast<Veilleur*>(d)->acquis_ = true; }, nullptr,
            this, nullptr);
        EXPECT_TRUE(test::attendre([this] { return acquis_; }));
    }
    // GDBus holds this object's address as user data for both callbacks, so it must neither be
    // copied nor move.
    Veilleur(const Veilleur&) = delete;
    Veilleur& operator=(const Veilleur&) = delete;
    ~Veilleur()
    {
        // Gives the name up first, so that clients see the watcher leave, then withdraws the
        // object, and closes the connection last because both earlier steps go through it. The
        // name is then free for the next watcher a test creates.
        g_bus_unown_name(nom_);
        g_dbus_connection_unregister_object(connexion_, objet_);
        g_dbus_node_info_unref(noeud_);
        g_dbus_connection_close_sync(connexion_, nullptr, nullptr);
        g_object_unref(connexion_);
    }

    GDBusConnection* connexion() const { return connexion_; }
    // Service names in order of arrival, duplicates kept: a size of 1 therefore means exactly one
    // registration, not one distinct name.
    std::vector<std::string> enregistres;

private:
    GDBusConnection* connexion_;
    GDBusNodeInfo* noeud_ = nullptr;
    guint objet_ = 0;
    guint nom_ = 0;
    // Set by the name-acquired callback while the constructor waits. It isn't reset if the name is
    // lost later.
    bool acquis_ = false;
};

struct Element {
    // The number the panel sends back in a click. It comes from the exported menu, not from the
    // entry's position.
    gint32 id = 0;
    std::string genre; // "separator" or ""
    std::string libelle;
    bool operator==(const Element&) const = default;
};

// The menu as a panel reads it: com.canonical.dbusmenu GetLayout of the whole tree.
std::vector<Element> lire_le_menu(GDBusConnection* c, const std::string& service)
{
    // Declared outside the wait so that the last attempt's answer, or its error, can still be read
    // once the waiting is over.
    test::RetourDAppel retour;
    // libdbusmenu exports the menu once it has the bus: wait for the object to be there.
    test::attendre([&] {
        // Asks from the root (0), to any depth (-1), with an empty list of names so that every
        // property comes back.
        retour = test::essayer(c, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
        // Only an error whose name contains "Unknown" is worth another try, since it can mean that
        // the menu isn't exported yet. Any other error ends the wait at once and is reported
        // below. The tray lives in this same process, so its main context is given a turn, without
        // blocking, to finish the export.
        if (!retour.resultat && retour.nom_d_erreur.find("Unknown") != std::string::npos) {
            g_main_context_iteration(nullptr, FALSE);
            return false;
        }
        return true;
    });
    std::vector<Element> elements;
    // Reached on a refused call as well as when the wait runs out. The test is marked as failed
    // and the caller gets an empty list, so the size has to be checked before an entry is indexed.
    if (!retour.resultat) {
        ADD_FAILURE() << "GetLayout : " << retour.erreur;
        return elements;
    }
    // The answer is (revision, root), and the root is (id, properties, children): child 1 then
    // child 2 lead to the entries. Only this first level is read; the entries of a submenu
    // wouldn't appear in the list.
    VariantPtr racine(g_variant_get_child_value(retour.resultat.get(), 1));
    VariantPtr enfants(g_variant_get_child_value(racine.get(), 2));
    for (gsize i = 0; i < g_variant_n_children(enfants.get()); ++i) {
        // Each child travels boxed in a variant, which must be opened before its id and properties
        // can be reached.
        VariantPtr boite(g_variant_get_child_value(enfants.get(), i));
        VariantPtr enfant(g_variant_get_variant(boite.get()));
        Element e;
        g_variant_get_child(enfant.get(), 0, "i", &e.id);
        VariantPtr proprietes(g_variant_get_child_value(enfant.get(), 1));
        // Points into the properties' own memory, so each value is copied into the element before
        // the variant is released. A property that is absent leaves its field empty, which is how
        // an ordinary entry ends up with an empty kind.
        const gchar* texte = nullptr;
        if (g_variant_lookup(proprietes.get(), "type", "&s", &texte) != 0) {
            e.genre = texte;
        }
        if (g_variant_lookup(proprietes.get(), "label", "&s", &texte) != 0) {
            e.libelle = texte;
        }
        elements.push_back(std::move(e));
    }
    return elements;
}

// Flattens the menu into what the tests compare. A separator becomes "---" whatever label it
// carries, so its place in the order is checked too.
std::vector<std::string> libelles(const std::vector<Element>& menu)
{
    std::vector<std::string> l;
    for (const auto& e : menu) {
        l.push_back(e.genre == "separator" ? "---" : e.libelle);
    }
    return l;
}

// Sends what a panel sends on a click. The call's answer is dropped: the callers judge the click
// by its effect, which they have to wait for.
void cliquer_l_element(GDBusConnection* c, const std::string& service, gint32 id)
{
    (void)test::appeler(c, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0U));
}

void appeler_l_icone(GDBusConnection* c, const std::string& service, const char* methode, GVariant* parametres)
{
    (void)test::appeler(c, service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", methode, parametres);
}

// The pixels are given row after row without padding, as RGBA or RGB, and there must be at least
// width × height × channels of them, since the copy doesn't check. GdkPixbuf pads its rows to 4
// bytes: in a 1×2 image without alpha, the second row is read at offset 3 and written at offset 4.
plateforme::systeme::ObjetPtr<GdkPixbuf> image(int largeur, int hauteur, bool alpha, std::vector<guchar> pixels)
{
    plateforme::systeme::ObjetPtr<GdkPixbuf> p(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, largeur, hauteur));
    // Rows may be padded: each is copied to its own start.
    const int canaux = alpha ? 4 : 3;
    const auto largeur_d_une_ligne = static_cast<std::size_t>(largeur * canaux);
    for (int y = 0; y < hauteur; ++y) {
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * largeur * canaux), largeur_d_une_ligne,
                    gdk_pixbuf_get_pixels(p.get()) +
                        static_cast<std::ptrdiff_t>(y * gdk_pixbuf_get_rowstride(p.get())));
    }
    return p;
}

// What the tray is given: a 2×1 image with alpha (one opaque red pixel, one
// half-transparent blue one), and a 1×2 one without (green over white).
plateforme::systeme::Icones images_donnees()
{
    plateforme::systeme::Icones images;
    images.push_back(image(2, 1, true, {255, 0, 0, 255, 0, 0, 255, 128}));
    images.push_back(image(1, 2, false, {0, 255, 0, 255, 255, 255}));
    return images;
}

// The tooltip's title, as a panel reads it.
std::string bulle_lue(GDBusConnection* c, const std::string& service)
{
    VariantPtr lue = test::appeler(c, service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"), "(v)");
    // A call that fails gives a marker of its own, so that a comparison can tell it from a title
    // that is present but empty.
    if (!lue) {
        return "<absente>";
    }
    VariantPtr valeur(g_variant_get_child_value(lue.get(), 0));
    // Properties.Get wraps the value in a variant. Inside, the tooltip is (icon name, images,
    // title, text), so the title is at index 2.
    VariantPtr bulle(g_variant_get_variant(valeur.get()));
    const gchar* titre_de_la_bulle = nullptr;
    g_variant_get_child(bulle.get(), 2, "&s", &titre_de_la_bulle);
    return titre_de_la_bulle;
}

// The desktop's part played by a watcher on the session bus, the panel's
// calls made from its own connection.
class BancSni final : public contrats::BancDuPlateau {
public:
    plateforme::Plateau& plateau() override { return *plateau_; }
    bool attendre(const std::function<bool()>& condition) override { return test::attendre(condition); }
    // Until this is called there is no panel: panneau() is null and service() is empty. It waits
    // for the icon's registration because the later calls are addressed to the name recorded then.
    void accueillir() override
    {
        veilleur_ = std::make_unique<Veilleur>();
        EXPECT_TRUE(test::attendre([this] { return !veilleur_->enregistres.empty(); }));
    }

    void cliquer() override { appeler_l_icone(panneau(), service(), "Activate", g_variant_new("(ii)", 5, 5)); }
    void autres_clics() override
    {
        appeler_l_icone(panneau(), service(), "ContextMenu", g_variant_new("(ii)", 5, 5));
        appeler_l_icone(panneau(), service(), "SecondaryActivate", g_variant_new("(ii)", 5, 5));
        appeler_l_icone(panneau(), service(), "Scroll", g_variant_new("(is)", 1, "vertical"));
    }
    // The rank counts only the entries that can be chosen. With "Afficher", a separator and
    // "Quitter", rank 1 picks "Quitter": the first entry brings the counter from 1 to 0, the
    // separator is skipped without touching it, and the next entry matches. The menu is read anew
    // each time, so the id is the current one.
    void choisir(std::size_t rang) override
    {
        std::size_t avant = rang;
        for (const auto& element : lire_le_menu(panneau(), service())) {
            if (element.genre != "separator" && avant-- == 0) {
                cliquer_l_element(panneau(), service(), element.id);
                return;
            }
        }
        ADD_FAILURE() << "pas d'element " << rang << " au menu";
    }

    std::optional<std::vector<std::string>> libelles() override
    {
        // The qualification is needed: inside the class, the plain name finds this member and
        // hides the free function.
        return quillmoor::libelles(lire_le_menu(panneau(), service()));
    }
    std::optional<std::string> bulle() override { return bulle_lue(panneau(), service()); }

private:
    GDBusConnection* panneau() const { return veilleur_ ? veilleur_->connexion() : nullptr; }
    std::string service() const
    {
        // The first registration is the one addressed, even if others follow.
        return veilleur_ && !veilleur_->enregistres.empty() ? veilleur_->enregistres.front() : std::string();
    }

    // Declared before the watcher, so it is built first, with no host present, and destroyed last,
    // once the watcher has already left the bus.
    std::unique_ptr<plateforme::Plateau> plateau_ =
        plateforme::systeme::creer_plateau_sni("fr.brenvik.dashboard", images_donnees());
    std::unique_ptr<Veilleur> veilleur_;
};

using contrats::ContratDuPlateau;
INSTANTIATE_TEST_SUITE_P(Sni, ContratDuPlateau,
                         ::testing::Values(contrats::DosDuPlateau{"sni", [] { return std::make_unique<BancSni>(); }}),
                         contrats::nom_du_dos_du_plateau);

// A tray wired to an in-memory shell. The tray object exists from the start, but its icon is made
// only by creer(), so each test chooses whether the watcher or the icon comes first.
class PlateauSniTest : public ::testing::Test {
protected:
    PlateauSniTest()
    {
        // An icon set for the windows by someone else is not the tray's.
        const auto autre = image(1, 1, true, {9, 9, 9, 9});
        // GTK takes what it needs from the list: only the links are freed here, and the pixbuf
        // stays owned by its pointer. The 1×1 image differs in size from both images given to the
        // tray, so it would show up if it were exported.
        GList* liste = g_list_append(nullptr, autre.get());
        gtk_window_set_default_icon_list(liste);
        g_list_free(liste);

        // Hidden and minimised at once, so that showing the window has to undo both.
        coquille.etats["main"] = plateforme::EtatFenetre{.visible = false, .minimisee = true};
    }
    // The default icon list belongs to the whole process; left in place, it would carry over into
    // the tests that run after this one.
    ~PlateauSniTest() override { gtk_window_set_default_icon_list(nullptr); }

    void creer()
    {
        // A request to quit is only counted, so the test goes on and can check that each click
        // made exactly one.
        ASSERT_TRUE(creer_le_plateau(*plateau, coquille, [this] { ++demandes_de_sortie; }));
    }
    bool principale_devant()
    {
        const auto& e = coquille.etats["main"];
        // All three are required: a window made visible but still minimised, or restored without
        // the focus, doesn't count as brought to the front.
        return e.visible && !e.minimisee && e.focus;
    }

    // Declared before the tray so that it outlives it: the tray is wired to this shell by creer()
    // and must be destroyed first.
    memoire::CoquilleMemoire coquille;
    std::unique_ptr<plateforme::Plateau> plateau =
        plateforme::systeme::creer_plateau_sni("fr.brenvik.dashboard", images_donnees());
    int demandes_de_sortie = 0;
};

TEST_F(PlateauSniTest, ProprietesDeLIcone)
{
    Veilleur veilleur;
    creer();
    ASSERT_TRUE(test::attendre([&] { return veilleur.enregistres.size() == 1; }));
    const std::string service = veilleur.enregistres[0];
    // The tray runs inside the test's process, so the process id in the expected name is the
    // test's own.
    EXPECT_EQ(service, fmt::format("org.kde.StatusNotifierItem-{}-1", getpid()));

    VariantPtr tout =
        test::appeler(veilleur.connexion(), service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                      "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"), "(a{sv})");
    ASSERT_TRUE(tout);
    VariantPtr p(g_variant_get_child_value(tout.get(), 0));
    // A missing property, or one that isn't a string, reads as "<absent>", so a failure shows that
    // rather than an empty text.
    const auto texte = [&](const char* cle) {
        const gchar* v = nullptr;
        return g_variant_lookup(p.get(), cle, "&s", &v) != 0 ? std::string(v) : std::string("<absent>");
    };
    EXPECT_EQ(texte("Id"), "fr.brenvik.dashboard");
    EXPECT_EQ(texte("Title"), "Quillmoor");
    EXPECT_EQ(texte("Status"), "Active");
    EXPECT_EQ(texte("Category"), "ApplicationStatus");
    gboolean est_un_menu = TRUE;
    ASSERT_NE(g_variant_lookup(p.get(), "ItemIsMenu", "b", &est_un_menu), 0);
    EXPECT_FALSE(est_un_menu) << "un clic gauche active l'icone au lieu d'ouvrir le menu";
    const gchar* menu = nullptr;
    ASSERT_NE(g_variant_lookup(p.get(), "Menu", "&o", &menu), 0);
    EXPECT_STREQ(menu, "/MenuBar");

    // Looking it up with its full type checks the signature as well: a tooltip of another shape
    // gives null here.
    VariantPtr bulle(g_variant_lookup_value(p.get(), "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)")));
    ASSERT_TRUE(bulle);
    const gchar* titre_de_la_bulle = nullptr;
    g_variant_get_child(bulle.get(), 2, "&s", &titre_de_la_bulle);
    EXPECT_STREQ(titre_de_la_bulle, "Quillmoor");

    // The images given, in their order, as ARGB with bytes in network order;
    // an image without alpha is opaque.
    struct Attendue {
        gint32 largeur;
        gint32 hauteur;
        std::vector<guint8> argb;
    };
    // The given bytes with alpha moved to the front. The half-transparent blue pixel, RGBA 0, 0,
    // 255, 128, becomes 128, 0, 0, 255; the green one, RGB 0, 255, 0, gains an opaque alpha and
    // becomes 255, 0, 255, 0.
    const std::vector<Attendue> attendues{
        {2, 1, {255, 255, 0, 0, 128, 0, 0, 255}},
        {1, 2, {255, 0, 255, 0, 255, 255, 255, 255}},
    };
    VariantPtr images(g_variant_lookup_value(p.get(), "IconPixmap", G_VARIANT_TYPE("a(iiay)")));
    ASSERT_TRUE(images);
    ASSERT_EQ(g_variant_n_children(images.get()), attendues.size());
    for (gsize i = 0; i < attendues.size(); ++i) {
        SCOPED_TRACE(i);
        gint32 largeur = 0;
        gint32 hauteur = 0;
        GVariant* brut = nullptr;
        g_variant_get_child(images.get(), i, "(ii@ay)", &largeur, &hauteur, &brut);
        // The "@ay" format hands over a reference, which this pointer releases. It has to live
        // until the comparison below, because the byte array is borrowed from it.
        const VariantPtr octets(brut);
        gsize n = 0;
        const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(octets.get(), &n, 1));
        EXPECT_EQ(largeur, attendues[i].largeur);
        EXPECT_EQ(hauteur, attendues[i].hauteur);
        EXPECT_EQ(std::vector<guint8>(argb, argb + n), attendues[i].argb);
    }
}

TEST_F(PlateauSniTest, MenuEtSaLangue)
{
    Veilleur veilleur;
    creer();
    ASSERT_TRUE(test::attendre([&] { return veilleur.enregistres.size() == 1; }));
    const std::string service = veilleur.enregistres[0];
    GDBusConnection* panneau = veilleur.connexion();

    auto menu = lire_le_menu(panneau, service);
    ASSERT_EQ(libelles(menu), (std::vector<std::string>{"Afficher Quillmoor", "---", "Quitter Quillmoor"}));

    cliquer_l_element(panneau, service, menu[0].id);
    ASSERT_TRUE(test::attendre([&] { return principale_devant(); })) << "« Afficher » rend la fenetre reduite";
    // The page says its language at each start: the same menu keeps the ids the panel holds.
    ASSERT_TRUE(langue_des_menus(*plateau, coquille, "fr"));
    // Uses the id read before the language call, on purpose: it must still lead to the same entry.
    cliquer_l_element(panneau, service, menu[2].id);
    ASSERT_TRUE(test::attendre([&] { return demandes_de_sortie == 1; }));

    ASSERT_TRUE(langue_des_menus(*plateau, coquille, "en"));
    // The labels have changed, so the menu is read again and the next click uses the ids found in
    // this reading.
    const auto anglais = lire_le_menu(panneau, service);
    ASSERT_EQ(libelles(anglais), (std::vector<std::string>{"Show Quillmoor", "---", "Quit Quillmoor"}));
    cliquer_l_element(panneau, service, anglais[2].id);
    ASSERT_TRUE(test::attendre([&] { return demandes_de_sortie == 2; }));

    // Only the exact lowercase code gives English here: "EN" brings the French labels back.
    ASSERT_TRUE(langue_des_menus(*plateau, coquille, "EN"));
    EXPECT_EQ(libelles(lire_le_menu(panneau, service)),
              (std::vector<std::string>{"Afficher Quillmoor", "---", "Quitter Quillmoor"}));
}

TEST_F(PlateauSniTest, EnregistrementQuandLeVeilleurArrive)
{
    creer();
    // No watcher yet: the icon waits. Each watcher that appears gets it.
    for (int fois = 1; fois <= 2; ++fois) {
        SCOPED_TRACE(fois);
        // Destroyed at the end of each turn, which frees the name. The second turn is thus a real
        // reappearance, and the icon must register again by itself, under the same name.
        Veilleur veilleur;
        ASSERT_TRUE(test::attendre([&] { return veilleur.enregistres.size() == 1; }));
        EXPECT_EQ(veilleur.enregistres[0], fmt::format("org.kde.StatusNotifierItem-{}-1", getpid()));
    }
}

// A new hover text reaches the panel: it is told, and reads the new text.
TEST_F(PlateauSniTest, UneNouvelleBulleEstAnnoncee)
{
    Veilleur veilleur;
    creer();
    ASSERT_TRUE(test::attendre([&] { return veilleur.enregistres.size() == 1; }));
    const std::string service = veilleur.enregistres[0];
    int annonces = 0;
    // The sender is left open and the object path does the filtering. The counter is passed by
    // address, and the callback runs while the main context is being served, so it needs no lock.
    const guint abonnement = g_dbus_connection_signal_subscribe(
        veilleur.connexion(), nullptr, "org.kde.StatusNotifierItem", "NewToolTip", "/StatusNotifierItem", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer d) {
            ++*static_cast<int*>(d);
        },
        &annonces, nullptr);
    // The match rule reaches the bus asynchronously; a round trip on the same connection
    // is answered only after it, so the signal cannot be sent before the bus routes it here.
    ASSERT_TRUE(test::appeler(veilleur.connexion(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.Peer", "Ping", nullptr));
    ASSERT_TRUE(plateau->changer_la_bulle("main", "Quillmoor : 2 bots en ligne"));
    EXPECT_TRUE(test::attendre([&] { return annonces == 1; }));
    g_dbus_connection_signal_unsubscribe(veilleur.connexion(), abonnement);
    EXPECT_EQ(bulle_lue(veilleur.connexion(), service), "Quillmoor : 2 bots en ligne");
}

// Without a watcher no panel shows the icon: the shell must know it, and
// hear when one comes or goes.
TEST_F(PlateauSniTest, LaPresenceDUnHoteSuitLeVeilleur)
{
    std::vector<bool> changements;
    // Subscribed before the icon is created, so that no change can slip by before the test
    // listens.
    plateau->suivre_l_hote([&](bool present) { changements.push_back(present); });
    creer();
    EXPECT_FALSE(plateau->hote_present());
    {
        // The inner scope decides when the watcher leaves: its destructor gives the name up, and
        // the second change is awaited after it.
        Veilleur veilleur;
        ASSERT_TRUE(test::attendre([&] { return changements.size() == 1; }));
        EXPECT_TRUE(plateau->hote_present());
    }
    ASSERT_TRUE(test::attendre([&] { return changements.size() == 2; }));
    EXPECT_FALSE(plateau->hote_present());
    // Compares the whole history: one arrival then one departure, with no announcement for the
    // initial absence and no repeat.
    EXPECT_EQ(changements, (std::vector<bool>{true, false}));
}

TEST_F(PlateauSniTest, UneSeuleIconeParProcessus)
{
    Veilleur veilleur;
    creer();
    ASSERT_TRUE(test::attendre([&] { return veilleur.enregistres.size() == 1; }));
    const std::string service = veilleur.enregistres[0];
    EXPECT_TRUE(plateau->existe("main"));
    EXPECT_FALSE(plateau->existe("autre"));
    const plateforme::MenuDuPlateau autre_menu{{.identifiant = "autre", .texte = "Autre"}};
    // A second icon under another identifier is refused, and so is a menu for it. The rest of the
    // test checks that neither refusal disturbed the first icon.
    EXPECT_FALSE(
        plateau->creer(plateforme::IconeDuPlateau{.identifiant = "autre", .bulle = "Autre", .menu = autre_menu}));
    EXPECT_FALSE(plateau->remplacer_le_menu("autre", autre_menu));
    // The tray speaks over the process's session connection: whatever it sent
    // the watcher before a round trip over that connection has been handled
    // once the answer is back, a second registration included.
    const plateforme::systeme::ObjetPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    ASSERT_TRUE(bus);
    ASSERT_TRUE(test::appeler(bus.get(), g_dbus_connection_get_unique_name(veilleur.connexion()), "/",
                              "org.freedesktop.DBus.Peer", "Ping", nullptr));

    // What the panel sees is still the first icon, with its own menu.
    EXPECT_EQ(libelles(lire_le_menu(veilleur.connexion(), service)),
              (std::vector<std::string>{"Afficher Quillmoor", "---", "Quitter Quillmoor"}));
    VariantPtr titre =
        test::appeler(veilleur.connexion(), service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                      "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"), "(v)");
    ASSERT_TRUE(titre);
    VariantPtr valeur(g_variant_get_child_value(titre.get(), 0));
    VariantPtr texte(g_variant_get_variant(valeur.get()));
    EXPECT_STREQ(g_variant_get_string(texte.get(), nullptr), "Quillmoor");
    // The whole list is compared, so a repeated registration under the same name would fail as
    // surely as a new one.
    EXPECT_EQ(veilleur.enregistres, std::vector<std::string>{service});
}

} // namespace
} // namespace quillmoor
