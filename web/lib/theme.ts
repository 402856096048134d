/** Theme colours that carry meaning; `theme.css` exposes the same values as custom properties. */
export const colors = {
  accent: "#d4723c",
  accent2: "#8b5e34",
  success: "#5b9a6f",
  warning: "#c4940a",
  danger: "#c44a2b",
  text: "#3d2b1f",
  textSecondary: "#8b7355",
  textMuted: "#bfa98a",
  paper: "#fffcf8",
} as const;

/** Window width below which screens drop their side columns. */
export const NARROW_WIDTH = 768;

/** The support address shown on the sign-in screen and in the footer. */
export const SUPPORT_EMAIL = "support@quorix.app";
