/** Page navigation, kept in one place so screens' leaving rules can be observed in tests. */
export function navigate(address: string): void {
  window.location.assign(address);
}
