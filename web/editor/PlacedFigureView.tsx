import type { PlacedFigure } from "./model";

/** An image figure placed by the agent or from a project file, shown after its section. */
export function PlacedFigureView({ figure }: { figure: PlacedFigure }) {
  return (
    <figure class="ed-block ed-block-figure ed-placed-figure" data-figure-id={figure.id}>
      <div class="ed-block-figure">{figure.sourceFile ?? "Figure"}</div>
      <figcaption>{figure.caption}</figcaption>
    </figure>
  );
}
