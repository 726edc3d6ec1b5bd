// The colour chart of the Help menu (COLORI): the fifteen foreground colours on black, each
// line written in its colour with its colour string, so the operator can judge the palette.
#ifndef TAVIX_APP_COLOUR_CHART_H_
#define TAVIX_APP_COLOUR_CHART_H_

namespace tavix::app {

// Shows the chart in a window (rows 2-18, columns 20-37) until a key is pressed, then closes
// it. On a monochrome screen the same lines are written.
void COLORI();

}  // namespace tavix::app

#endif  // TAVIX_APP_COLOUR_CHART_H_
