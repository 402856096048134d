/** The sayings the sign-in screen shows, one picked at random on entry. */
export interface Quote {
  text: string;
  author: string;
}

export const QUOTES: readonly Quote[] = [
  { text: "I have made this letter longer than usual, only because I have not had the time to make it shorter.", author: "Blaise Pascal" },
  { text: "The first draft of anything is shit.", author: "Ernest Hemingway" },
  { text: "Writing is easy. All you have to do is cross out the wrong words.", author: "Mark Twain" },
  { text: "If I had more time, I would have written a shorter letter.", author: "Cicero" },
  { text: "Science is not finished until it is communicated.", author: "Mark Walport" },
  { text: "The art of writing is the art of discovering what you believe.", author: "Gustave Flaubert" },
  { text: "A writer is someone for whom writing is more difficult than it is for other people.", author: "Thomas Mann" },
  { text: "You can always edit a bad page. You can't edit a blank page.", author: "Jodi Picoult" },
];

/** One quotation, chosen by `random` (a number in [0, 1)). */
export function pickQuote(random: number = Math.random()): Quote {
  const index = Math.min(QUOTES.length - 1, Math.max(0, Math.floor(random * QUOTES.length)));
  return QUOTES[index];
}
