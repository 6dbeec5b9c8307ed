// A bot's last error, as the service names it, said in words with what to do.

export interface Cause {
  cause: string;
  conseil: string;
}

const CAUSES: Record<string, Cause> = {
  jeton_invalide: {
    cause: 'Discord a refusé le jeton de ce bot.',
    conseil:
      'Le jeton a peut-être été régénéré ou révoqué. Copiez le nouveau jeton depuis le portail des développeurs Discord, collez-le dans les réglages du bot sur le site de Quillmoor, puis redémarrez le bot.',
  },
};

const INCONNUE: Cause = {
  cause: 'Le bot s’est arrêté sur une erreur ({}).',
  conseil: 'Redémarrez-le ; si l’erreur revient, écrivez-nous depuis l’onglet Support.',
};

export function expliquerLErreur(code: string): Cause & { valeurs: string[] } {
  const connue = Object.hasOwn(CAUSES, code) ? CAUSES[code] : undefined;
  return connue !== undefined ? { ...connue, valeurs: [] } : { ...INCONNUE, valeurs: [code] };
}
