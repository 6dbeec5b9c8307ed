// The service's browser pages in the demo: sign-in for the desktop
// application, account creation, and a stand-in for the phone application.

const echapper = (t) =>
  String(t).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

function page(titre, corps) {
  return `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${echapper(titre)} · Quillmoor</title>
<style>
body{margin:0;min-height:100vh;display:grid;place-items:center;background:#16171b;color:#f2f3f5;font:16px/1.5 system-ui,sans-serif}
main{width:min(92vw,440px);padding:32px;border:1px solid #3a3d45;border-radius:16px;background:#26282e;text-align:center}
h1{margin:0 0 8px;font-size:1.5rem} p{color:#a9aeb8}
button,a.bouton{display:inline-block;margin-top:12px;padding:11px 20px;border:0;border-radius:10px;background:#5865f2;color:#fff;font:inherit;font-weight:600;text-decoration:none;cursor:pointer}
code{display:block;margin:12px 0;padding:10px;border-radius:8px;background:#16171b;word-break:break-all;user-select:all}
table{width:100%;border-collapse:collapse;text-align:left} td{padding:6px 4px;border-top:1px solid #3a3d45}
form{display:inline} .petit{font-size:.85rem}
</style></head><body><main>${corps}</main></body></html>`;
}

export function pageDeConnexion(defi, erreur, etat = '') {
  if (defi === null) return page('Connexion', `<h1>Connexion impossible</h1><p>${echapper(erreur)}</p>`);
  return page(
    'Connexion',
    `<h1>Connecter Quillmoor desktop</h1>
<p>Vous êtes connecté en tant que <strong>Camille</strong> (compte de démonstration).</p>
<p>L’application de bureau demande l’accès à votre compte.</p>
<form method="post" action="/account/bureau/autoriser">
<input type="hidden" name="code_challenge" value="${echapper(defi)}">
<input type="hidden" name="state" value="${echapper(etat)}">
<button type="submit" id="autoriser">Autoriser l’application</button>
</form>`,
  );
}

export function pageDAutorisation(lien, code) {
  return page(
    'Connexion',
    `<h1>C’est presque fini</h1>
<p>Votre navigateur va rouvrir Quillmoor. S’il ne le fait pas, ouvrez-le avec ce bouton.</p>
<a class="bouton" id="lien" href="${echapper(lien)}">Ouvrir Quillmoor</a>
<p class="petit">Ou recopiez ce code dans l’application :</p>
<code id="code">${echapper(code)}</code>`,
  );
}

export function pageDInscription(suite) {
  return page(
    'Créer un compte',
    `<h1>Créer un compte</h1>
<p>La démonstration a déjà un compte tout prêt : celui de Camille.</p>
<a class="bouton" id="continuer" href="${echapper(suite)}">Continuer avec ce compte</a>`,
  );
}

export function pageDuTelephone(appairages) {
  const lignes = appairages
    .map((a) => {
      const bouton = (etape, texte) =>
        `<form method="post" action="/demo/appairage/${encodeURIComponent(a.id)}/${etape}"><button>${texte}</button></form>`;
      return `<tr><td>${echapper(a.plateforme)}<br><span class="petit">${echapper(a.etat)} · nombre ${a.nombre}</span></td><td>${[
        bouton('lire', 'Lire le code'),
        bouton('revendiquer', 'Revendiquer'),
        bouton('approuver', `Toucher ${a.nombre}`),
        bouton('refuser', 'Refuser'),
      ].join(' ')}</td></tr>`;
    })
    .join('');
  return page(
    'Téléphone',
    `<h1>Téléphone de démonstration</h1>
<p>Fait ce que ferait l’app Quillmoor après avoir scanné le code.</p>
${lignes === '' ? '<p>Aucun code à scanner pour le moment.</p>' : `<table>${lignes}</table>`}
<a class="bouton" href="/demo/telephone">Actualiser</a>`,
  );
}
