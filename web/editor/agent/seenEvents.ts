/** Ids of applied events, shared by every stream of the page, bounded first-in-first-out. */
export class SeenEventWindow {
  private readonly ids = new Set<string>();
  private readonly order: string[] = [];
  private head = 0;

  constructor(readonly limit = 5000) {}

  /** Answers whether `id` was applied before; records it when not. */
  check(id: string): boolean {
    if (this.ids.has(id)) return true;
    this.ids.add(id);
    this.order.push(id);
    if (this.order.length - this.head > this.limit) {
      this.ids.delete(this.order[this.head]);
      this.head++;
      // Compact now and then so the backing list does not grow with the page's lifetime.
      if (this.head > this.limit) {
        this.order.splice(0, this.head);
        this.head = 0;
      }
    }
    return false;
  }

  get size(): number {
    return this.ids.size;
  }
}
