// ResizeNudge: tells the page's widgets to measure themselves again when the scope changes size
// or gains new content, and draws self-sizing plotly figures again at their box's width.
// withScope() comes from page_watcher_scope.js, which goes before this script.

function render({ model, el, signal }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  let timer = null, width = -1, height = -1, scope = null;
  // only while the scope is shown: a hidden one is measured when it shows again, and
  // the widgets of other tabs are left alone meanwhile
  const shown = () => scope && scope.getClientRects().length > 0 && scope.getBoundingClientRect().width > 0;
  // the shown figures of the scope that size themselves and are not as wide as their box
  const fitFigures = () => {
    const plotly = window.Plotly;
    if (!plotly || !plotly.Plots) return;
    for (const figure of scope.querySelectorAll(".js-plotly-plot")) {
      const layout = figure._fullLayout;
      if (!layout || !layout.autosize || (figure.layout && figure.layout.width)) continue;
      if (figure.getClientRects().length === 0) continue;
      const width = figure.getBoundingClientRect().width;
      if (width > 0 && Math.abs(width - layout.width) > 1) plotly.Plots.resize(figure);
    }
  };
  const nudge = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      if (!shown()) return;
      window.dispatchEvent(new Event("resize"));
      fitFigures();
    }, 150);
  };
  // a figure's own box changes without the scope changing: its inner tab comes to the
  // front, or the row it shares with other widgets is laid out anew
  let figureTimer = null;
  const figureWidths = new WeakMap();
  const figureSized = new ResizeObserver((entries) => {
    let changed = false;
    for (const entry of entries) {
      if (!entry.target.isConnected) { figureSized.unobserve(entry.target); continue; }
      const width = Math.round(entry.contentRect.width);
      if (width > 0 && figureWidths.get(entry.target) !== width) changed = true;
      figureWidths.set(entry.target, width);
    }
    if (!changed) return;
    clearTimeout(figureTimer);
    figureTimer = setTimeout(() => { if (shown()) fitFigures(); }, 150);
  });
  const watchFigures = (node) => {
    if (node.nodeType !== 1) return;
    if (node.classList.contains("js-plotly-plot")) figureSized.observe(node);
    // a figure drawn for the first time: its widget's element was placed before, empty
    else if (node.classList.contains("plot-container") && node.parentElement) figureSized.observe(node.parentElement);
    else if (node.tagName !== "svg" && !node.closest("svg")) {
      for (const figure of node.querySelectorAll(".js-plotly-plot")) figureSized.observe(figure);
    }
  };
  const sized = new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].contentRect;
    // hidden (another tab in front): a resize meanwhile leaves its grids drawn at no size,
    // so showing it again, even at its old size, measures anew
    if (box.width === 0) { width = -1; height = -1; return; }
    if (Math.round(box.width) !== width || Math.round(box.height) !== height) {
      width = Math.round(box.width);
      height = Math.round(box.height);
      nudge();
    }
  });
  // new widgets placed inside (a new grid after each change); the grid's own drawing
  // changes no children, so this does not feed itself
  const grown = new MutationObserver((records) => {
    for (const record of records) record.addedNodes.forEach(watchFigures);
    if (records.some((r) => [...r.addedNodes].some((n) => n.nodeType === 1 && n.classList.contains("jupyter-widgets")))) nudge();
  });
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    sized.observe(scope);
    watchFigures(scope);
    grown.observe(scope, { childList: true, subtree: true });
  }, signal);
  return () => {
    clearTimeout(timer);
    clearTimeout(figureTimer);
    sized.disconnect();
    figureSized.disconnect();
    grown.disconnect();
  };
}

export default { render };
