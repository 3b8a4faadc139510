import type { DashboardHandle, NotArrived, TemplateDocument, TextTable, UserDocument } from '../model';

export interface CarouselProps {
  texts: TextTable;
  user: UserDocument | NotArrived;
  premium: TemplateDocument[] | NotArrived;
  dashboard: DashboardHandle;
}

/** Enables the carousels' automatic advance; run once when the dashboard opens. */
export function enableCarouselAutoplay(): void {}

/** The section `versionsList`: the premium templates' previews. */
export default function Carousel(_props: CarouselProps) {
  return <section id="versionsList"></section>;
}
