// Deployment values, fixed when the pages are built (see .env).
export const ORIGINE_DU_SERVICE: string = import.meta.env.VITE_QUILLMOOR_ORIGINE ?? 'https://brenvik.fr';
export const INVITATION_DISCORD: string =
  import.meta.env.VITE_QUILLMOOR_INVITATION ?? 'https://discord.com/invite/quillmoor';
