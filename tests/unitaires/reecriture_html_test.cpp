/*
 * Checks how a page is prepared for a content security policy: remote scripts and styles receive a
 * nonce, and inline scripts are listed by digest. The first test covers source_d_empreinte alone,
 * with line endings as its main concern. The parameterised suite then runs reecrire_la_page on
 * small pages and compares both results, the rewritten text and the ordered list of digests. The
 * digest constants serve both parts, so a mistake in line-ending handling can show up in either.
 */
#include "interface/empreinte.hpp"
#include "interface/reecriture_html.hpp"
#include "interface/source_de_contenu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor::interface {
namespace {

// Digests computed with `openssl dgst -sha256 -binary | base64`, not with our code.
const std::string alert_1 = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";    // "alert(1)"
// Shared by the LF, CR LF and lone CR spellings of the same two lines, which must all give this
// one value.
const std::string a_lf_b = "'sha256-fhj3NzEbLcOy8mndeDlrA1HxT7Zu+oefdoyyMYGIPHg='";     // "a\nb"
// An empty text has a digest when source_d_empreinte is called directly, yet the page rewriter
// lists none for an empty script element.
const std::string vide = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";       // ""
// Its input mixes the three kinds of line end, CR LF then CR then LF, so handling just one kind
// would not reach this value.
const std::string abc_lignes = "'sha256-iAVT/Kj86pTjJe4s+0jlqYXMeX85oUzG087ez+sq5NI='"; // "a\nb\nc\n"
const std::string x_2lf_y = "'sha256-4t3oc1swdbsgTtxeAeYNPgPLGkZMB91Z8td+r5pMlRo='";    // "x\n\ny"

TEST(Empreinte, LesFinsDeLigneSontRameneesAuSautDeLigneAvantLeCalcul)
{
    const struct {
        std::string texte;
        // The single quotes are part of the expected value, since a policy header writes a hash
        // source between them.
        std::string attendue;
    } cas[] = {
        {"alert(1)", alert_1}, {"", vide},       {"a\nb", a_lf_b},
        {"a\r\nb", a_lf_b},    {"a\rb", a_lf_b}, {"a\r\nb\rc\n", abc_lignes},
        {"x\r\r\ny", x_2lf_y}, // a lone CR then a CR LF pair: two line ends
        {"x\n\ry", x_2lf_y},   // LF CR is not a pair
    };
    for (const auto& c : cas) {
        // PrintToString escapes control characters; a raw CR or LF would make the failing row hard
        // to recognise in the output.
        SCOPED_TRACE(testing::PrintToString(c.texte));
        EXPECT_EQ(source_d_empreinte(c.texte), c.attendue);
    }
}

struct CasDeReecriture {
    // Becomes the suffix of the test name, so it must be unique in the suite and hold only ASCII
    // letters, digits and underscores, as GoogleTest requires.
    const char* nom;
    std::string entree;
    std::string sortie;
    std::vector<std::string> empreintes;
};

// GoogleTest uses this to print the parameter. Without it, a failure would show the bytes of the
// struct instead of the name of the case.
std::ostream& operator<<(std::ostream& os, const CasDeReecriture& c)
{
    return os << c.nom;
}

class Reecriture : public testing::TestWithParam<CasDeReecriture> {};

// Markup inside a title, a textarea or a comment is copied as text, so a `<script>` there gets
// neither nonce nor digest. A `>` inside a quoted attribute value does not end the tag: in `<style
// data-x = "a>b" title='c>d'>` the tag runs to the last `>`. A quote outside a value, as in
// `<style a'b>`, opens nothing.
TEST_P(Reecriture, PoseLesNoncesEtCalculeLesEmpreintes)
{
    const auto& c = GetParam();
    const auto page = reecrire_la_page(c.entree);
    // The whole text is compared, so capitals, spacing and line endings must come through. A
    // script holding CR LF keeps it here, although its digest is taken on LF.
    EXPECT_EQ(page.texte, c.sortie);
    // Vector equality also checks order and count: the page with two scripts expects a_lf_b before
    // alert_1.
    EXPECT_EQ(page.empreintes, c.empreintes);
}

// The expected pages are built from the header's own constants, so they follow a change to either
// value.
const std::string js = std::string(marque_nonce_script);
const std::string css = std::string(marque_nonce_style);

INSTANTIATE_TEST_SUITE_P(
    Pages, Reecriture,
    testing::Values(
        CasDeReecriture{"script_en_ligne_hache_sans_nonce",
                        "<p>x</p><script>alert(1)</script>",
                        "<p>x</p><script>alert(1)</script>",
                        {alert_1}},
        CasDeReecriture{"script_distant_recoit_le_nonce",
                        R"(<script src="https://cdn.example/a.js"></script>)",
                        R"(<script nonce=")" + js + R"(" src="https://cdn.example/a.js"></script>)",
                        {}},
        CasDeReecriture{"http_en_capitales_et_balise_en_capitales",
                        R"(<SCRIPT SRC='HtTp://x/a.js'></SCRIPT>)",
                        R"(<SCRIPT nonce=")" + js + R"(" SRC='HtTp://x/a.js'></SCRIPT>)",
                        {}},
        CasDeReecriture{"source_locale_ni_nonce_ni_empreinte",
                        R"(<script type="module" src="/assets/a.js"></script>)",
                        R"(<script type="module" src="/assets/a.js"></script>)",
                        {}},
        CasDeReecriture{"src_sans_guillemets_et_espaces_autour_du_egal",
                        "<script src = http://x>alert(1)</script>",
                        "<script nonce=\"" + js + "\" src = http://x>alert(1)</script>",
                        {alert_1}},
        CasDeReecriture{"blanc_unicode_autour_du_egal",
                        "<script src \u00A0=\u2003'http:'></script>",
                        "<script nonce=\"" + js + "\" src \u00A0=\u2003'http:'></script>",
                        {}},
        CasDeReecriture{
            "src_http_tout_juste", "<script src=http></script>", "<script nonce=\"" + js + "\" src=http></script>", {}},
        CasDeReecriture{"chevron_entre_guillemets_apres_egal_et_blancs",
                        "<script data-x = \"a>b\" data-y=\n'c>d'>alert(1)</script>",
                        "<script data-x = \"a>b\" data-y=\n'c>d'>alert(1)</script>",
                        {alert_1}},
        CasDeReecriture{
            "src_de_moins_de_quatre_lettres", R"(<script src="htt"></script>)", R"(<script src="htt"></script>)", {}},
        CasDeReecriture{"le_premier_src_decide",
                        R"(<script src="/a.js" src="http://x"></script>)",
                        R"(<script src="/a.js" src="http://x"></script>)",
                        {}},
        CasDeReecriture{"style_recoit_le_nonce_et_garde_ses_capitales",
                        "<STYLE media=\"all\">a{}</STYLE>",
                        "<STYLE nonce=\"" + css + "\" media=\"all\">a{}</STYLE>",
                        {}},
        CasDeReecriture{"nonce_existant_conserve",
                        R"(<style NONCE="abc">a{}</style><script nonce src="http://x">)",
                        R"(<style NONCE="abc">a{}</style><script nonce src="http://x">)",
                        {}},
        CasDeReecriture{"chevron_dans_une_valeur_entre_guillemets",
                        R"(<style data-x = "a>b" title='c>d'>a{}</style>)",
                        "<style nonce=\"" + css + R"(" data-x = "a>b" title='c>d'>a{}</style>)",
                        {}},
        CasDeReecriture{"guillemet_hors_valeur_sans_effet",
                        "<style a'b>a{}</style>",
                        "<style nonce=\"" + css + "\" a'b>a{}</style>",
                        {}},
        CasDeReecriture{"script_dans_un_titre_reste_du_texte",
                        "<title>a <script>alert(1)</script></title>",
                        "<title>a <script>alert(1)</script></title>",
                        {}},
        CasDeReecriture{"style_dans_un_textarea_reste_du_texte",
                        "<textarea><style>a{}</style></textarea>",
                        "<textarea><style>a{}</style></textarea>",
                        {}},
        CasDeReecriture{"commentaire_copie_sans_y_regarder",
                        "<!-- <script>alert(1)</script> --><style></style>",
                        "<!-- <script>alert(1)</script> --><style nonce=\"" + css + "\"></style>",
                        {}},
        CasDeReecriture{"commentaire_non_termine", "<!--> <style>a{}</style>", "<!--> <style>a{}</style>", {}},
        CasDeReecriture{"balise_non_terminee", "<p>a</p><style media=\"x>", "<p>a</p><style media=\"x>", {}},
        CasDeReecriture{"script_non_ferme_jusqu_a_la_fin", "<script>a\nb", "<script>a\nb", {a_lf_b}},
        CasDeReecriture{"crlf_meme_empreinte_que_lf_et_texte_intact",
                        "<script>a\r\nb</script>",
                        "<script>a\r\nb</script>",
                        {a_lf_b}},
        CasDeReecriture{"nom_plus_long_pas_un_texte_brut",
                        "<scripts>alert(1)</script><style2>",
                        "<scripts>alert(1)</script><style2>",
                        {}},
        CasDeReecriture{"script_vide_sans_empreinte",
                        "<script></script><script>alert(1)</script>",
                        "<script></script><script>alert(1)</script>",
                        {alert_1}},
        CasDeReecriture{"empreintes_dans_l_ordre_du_document",
                        "<script>a\nb</script><script src=\"http://x\">alert(1)</script>",
                        "<script>a\nb</script><script nonce=\"" + js + "\" src=\"http://x\">alert(1)</script>",
                        {a_lf_b, alert_1}},
        CasDeReecriture{"egal_isole_ignore",
                        "<script = src=http://x/></script>",
                        "<script nonce=\"" + js + "\" = src=http://x/></script>",
                        {}},
        CasDeReecriture{"utf8_invalide_remplace",
                        "<p>\xFF\xE2\x82</p><script>\xC3</script>",
                        "<p>\xEF\xBF\xBD\xEF\xBF\xBD</p><script>\xEF\xBF\xBD</script>",
                        {"'sha256-g9VEzMIjwFfSv4DT8qMpgsMsPA244mdIINpQZHg/sJc='"}}),
    [](const auto& cas) { return std::string(cas.param.nom); });

} // namespace
} // namespace quillmoor::interface
