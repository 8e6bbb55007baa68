// CellTips: the whole text of the grid cell under the pointer as the grid's tooltip.
// withScope() comes from page_watcher_scope.js, which goes before this script.

function render({ model, el, signal }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  const manager = model.widget_manager;
  let scope = null, host = null, grid = null;
  // the canvas grid drawn for the grid widget's element `node` (its view's inner data grid)
  const canvasGrid = async (node) => {
    const mark = [...node.classList].find((c) => c.startsWith("weftpane-model-"));
    if (!mark || !manager) return null;
    const gridModel = await manager.get_model(mark.slice("weftpane-model-".length));
    for (const promise of Object.values((gridModel && gridModel.views) || {})) {
      const view = await promise;
      if (view && view.el === node && view.grid && view.grid.grid) return view.grid.grid;
    }
    return null;
  };
  const move = (event) => {
    const node = event.target instanceof Element ? event.target.closest(".weftpane-datagrid") : null;
    if (!node) return;
    if (node !== host) {
      host = node;
      grid = null;
      canvasGrid(node).then((found) => { if (host === node) grid = found; }).catch(() => {});
      return;
    }
    if (!grid || !grid.dataModel) return;
    const hit = grid.hitTest(event.clientX, event.clientY);
    let text = "";
    // past the last column of a grid scrolled to its right end, the grid names the header's
    // region with no column (-1)
    if (hit && hit.region !== "void" && hit.row >= 0 && hit.column >= 0) {
      const value = grid.dataModel.data(hit.region, hit.row, hit.column);
      text = value === null || value === undefined ? "" : String(value);
    }
    if (node.title !== text) node.title = text;
  };
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    scope.addEventListener("mousemove", move);
  }, signal);
  return () => { if (scope) scope.removeEventListener("mousemove", move); };
}

export default { render };
