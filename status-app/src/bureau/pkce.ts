// Proof key for the browser sign-in (RFC 7636, method S256).

export function base64Url(octets: Uint8Array): string {
  let binaire = '';
  for (const o of octets) binaire += String.fromCharCode(o);
  return btoa(binaire).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// 32 random bytes give a 43-character verifier.
export function nouveauVerificateur(octets: Uint8Array = crypto.getRandomValues(new Uint8Array(32))): string {
  return base64Url(octets);
}

export async function defiDe(verificateur: string): Promise<string> {
  const empreinte = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verificateur));
  return base64Url(new Uint8Array(empreinte));
}
