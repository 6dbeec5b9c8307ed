// English texts of the sign-in screen, keyed by the French ones: they come
// with its own script, not with the first screen's.
export const ANGLAIS_DE_LA_PORTE: Record<string, string> = {
  'Bon retour parmi nous': 'Welcome back',
  'Connectez-vous pour retrouver vos bots.': 'Sign in to find your bots.',
  'Me connecter avec mon téléphone': 'Sign in with my phone',
  'Pas encore de compte ?': 'No account yet?',
  'Créer un compte': 'Create an account',
  'La page affiche un code à recopier ?': 'Does the page show a code to copy?',
  'Collez le code ou l’adresse': 'Paste the code or the address',
  'Code affiché par la page': 'Code shown by the page',
  Valider: 'Confirm',
  'Terminez dans votre navigateur': 'Finish in your browser',
  'Quillmoor reviendra ici dès que vous aurez autorisé l’application.': 'Quillmoor comes back here as soon as you authorise the application.',
  'Rouvrir la page': 'Open the page again',
  'Vos bots Discord, hébergés et surveillés.': 'Your Discord bots, hosted and watched over.',
  'Démarrez, arrêtez et réglez vos bots': 'Start, stop and configure your bots',
  'Soyez prévenu dès qu’un bot ne répond plus': 'Be told as soon as a bot stops answering',
  'Votre activité affichée dans Discord': 'Your activity shown in Discord',
  'Touchez ce nombre sur votre téléphone : {}': 'Tap this number on your phone: {}',
  Bienvenue: 'Welcome',
};
