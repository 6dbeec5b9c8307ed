// The bare view's side of the request measurement: the same runs as the
// shell's page makes through its bridge, with the web engine's own fetch().
// Reads ?url=&nombre=&vague= and posts one line to the view's "journal" handler.
const parametres = new URLSearchParams(location.search);
const url = parametres.get('url') ?? '';
const nombre = Number(parametres.get('nombre') ?? '200');
const vague = Number(parametres.get('vague') ?? '8');
const journal = (ligne) => window.webkit.messageHandlers.journal.postMessage(ligne);

async function une() {
  const r = await fetch(url, { headers: { Accept: 'application/json' }, signal: AbortSignal.timeout(10000) });
  const corps = new Uint8Array(await r.arrayBuffer());
  if (r.status !== 200 || corps.length === 0) throw new Error(`statut ${r.status}`);
}

try {
  await une();
  let debut = performance.now();
  for (let i = 0; i < nombre; i++) await une();
  const sequentielles = (performance.now() - debut) / nombre;
  let restantes = nombre;
  const fil = async () => {
    while (restantes-- > 0) await une();
  };
  debut = performance.now();
  await Promise.all(Array.from({ length: vague }, fil));
  const concurrentes = (performance.now() - debut) / nombre;
  journal(`requetes sequentielles=${sequentielles.toFixed(3)} concurrentes=${concurrentes.toFixed(3)}`);
} catch (e) {
  journal(`requetes erreur=${e}`);
}
journal('requetes finies');
