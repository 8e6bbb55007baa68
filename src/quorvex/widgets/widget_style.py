"""The style sheet of the kit and the interface, and the widgets that carry it into the page."""

import ipywidgets as widgets

__all__ = ["STYLE_SHEET", "style_sheet_widget", "inject_style_sheet"]


# Layout rules worth knowing when adding a form or a toolbar entry:
# - A window that shows forms (class "quorvex-form-window": the wrangler's side window and
#   modal, a loader's window) keeps every field of its body inside its width: a field's
#   label stands beside the field while both fit and above it otherwise, wrapping when it is
#   longer than the window is wide, and the field takes the rest of the row. A loader's
#   window ends at its form, and so does the tab it is opened in (neither has a tab's
#   least height); its name field stands among the other fields without a gap (its
#   labelled fields share one label width, set by the loader: align_field_labels). An
#   interface that takes the place of a loader's body (the window's own child) keeps its
#   own layout.
# - A view in a tab keeps its rows inside its width: a row's parts shrink rather than
#   push past the view's edge (a select narrower than its set width), and the tabs of a
#   view's own tab bar show their whole titles, wrapping to a second line when narrow (so
#   do the views' tab bars in a cell's output: class "quorvex-view-tabs"). A
#   figure in a row (beside its bins slider) takes the rest of the row, so its box, not
#   its last drawing, sets the width it is drawn at. A text (an HTML widget) is as wide as
#   its box, so a label that fits stays on one line. These rules stop at an interface shown
#   inside a view (a loader's tab): its wrangler and its tabs keep the layout of the first one.
# - The search field beside a select keeps room for its whole placeholder: in a narrow row
#   the select beside it gives up the width first, down to the room for its own placeholder
#   ("Choose column", set by Singleselect). The transformation picker's search field is as
#   wide as its placeholder needs (set by GroupedSelect's page script).
# - The transformation picker's note (the chosen entry's description) takes the picker's
#   width without widening it, so the toolbar keeps its place whatever the description.
STYLE_SHEET = """
.quorvex-hidden { display: none !important; }
/* a label for assistive technology alone: the form says what the field is for elsewhere */
.quorvex-unseen-label > .widget-label { position: absolute !important; width: 1px !important; height: 1px !important;
  min-width: 0 !important; margin: -1px !important; padding: 0 !important; overflow: hidden !important;
  clip-path: inset(50%); white-space: nowrap; }
.quorvex-ui { width: 100%; overflow: visible; }
.quorvex-tab-header { flex-wrap: wrap; gap: 2px; margin-bottom: 6px;
  border-bottom: 1px solid var(--jp-border-color2, #e0e0e0); }
.quorvex-tab { align-items: center; border: 1px solid transparent; border-bottom: none;
  border-radius: 4px 4px 0 0; margin: 0; }
.quorvex-tab .jupyter-button { background: transparent; box-shadow: none; margin: 0; width: auto; }
.quorvex-tab .quorvex-tab-title { max-width: 240px; overflow: hidden; text-overflow: ellipsis; }
.quorvex-tab .quorvex-tab-close { width: 28px; padding: 0; color: var(--jp-ui-font-color2, #777); }
.quorvex-tab-active { border-color: var(--jp-border-color2, #e0e0e0);
  background: var(--jp-layout-color1, #fff); box-shadow: inset 0 2px 0 var(--jp-brand-color1, #1976d2); }
.quorvex-tab-active .quorvex-tab-title { font-weight: bold; }
.quorvex-min-height-for-tab-viewables { min-height: 380px; }
.quorvex-min-height-for-tab-viewables:not(:has(> .quorvex-wrangler)) .widget-box:not(:where(.quorvex-wrangler *, .quorvex-tab-header *)),
.quorvex-min-height-for-tab-viewables:not(:has(> .quorvex-wrangler)) .widget-inline-hbox:not(:where(.quorvex-wrangler *, .quorvex-tab-header *)) { max-width: 100%; }
.quorvex-min-height-for-tab-viewables:not(:has(> .quorvex-wrangler)) .widget-box > :not(:where(.quorvex-wrangler *, .quorvex-tab-header *)),
.quorvex-min-height-for-tab-viewables:not(:has(> .quorvex-wrangler)) .widget-inline-hbox > :not(:where(.quorvex-wrangler *, .quorvex-tab-header *)) { min-width: 0; max-width: 100%; }
.quorvex-min-height-for-tab-viewables:not(:has(> .quorvex-wrangler)) .widget-hbox > :not(:where(.quorvex-wrangler *, .quorvex-tab-header *)),
.quorvex-min-height-for-tab-viewables:not(:has(> .quorvex-wrangler)) .widget-inline-hbox > :not(:where(.quorvex-wrangler *, .quorvex-tab-header *, .widget-html-content)) { max-width: calc(100% - 2 * var(--jp-widgets-margin, 2px)); }
.quorvex-ui .widget-hbox > .js-plotly-plot, .quorvex-ui .widget-inline-hbox > .js-plotly-plot { flex: 1 1 auto; min-width: 0; }
.quorvex-ui .widget-tab > .lm-TabBar .lm-TabBar-content,
.widget-tab.quorvex-view-tabs > .lm-TabBar .lm-TabBar-content { flex-wrap: wrap; }
.quorvex-ui .widget-tab > .lm-TabBar .lm-TabBar-tab,
.widget-tab.quorvex-view-tabs > .lm-TabBar .lm-TabBar-tab { flex: 0 0 auto; min-width: 0; max-width: 100%; }
.quorvex-new-df-name-group > .quorvex-vspace { display: none; }
.quorvex-form-window.quorvex-loader-window > .quorvex-window-body > .quorvex-min-height-for-tab-viewables,
.quorvex-min-height-for-tab-viewables:has(> .quorvex-loader-window) { min-height: 0; }
.quorvex-overflow-visible, .quorvex-overflow-visible > .widget-box { overflow: visible !important; }
.quorvex-output-wrap-text pre { white-space: pre-wrap !important; word-break: break-word; }
.quorvex-checkbox { width: auto; }
.quorvex-checkbox .widget-label-basic { white-space: nowrap; }
.quorvex-glimpse-table, .quorvex-pivot-html { overflow: auto; max-width: 100%; }
.quorvex-glimpse-cell > .widget-html-content { flex: 1 1 auto; min-width: 0; }
.quorvex-glimpse-table table, .quorvex-pivot-html table { border-collapse: collapse; font-size: var(--jp-ui-font-size1, 13px); }
.quorvex-glimpse-table td, .quorvex-glimpse-table th, .quorvex-pivot-html td, .quorvex-pivot-html th {
  padding: 2px 8px; border-bottom: 1px solid var(--jp-border-color3, #eee); text-align: right; }
.quorvex-new-column-name input { font-weight: bold; }
.quorvex-button-secondary-outline { background: transparent !important;
  border: 1px solid var(--jp-brand-color1, #1976d2) !important; color: var(--jp-brand-color1, #1976d2) !important; }
.quorvex-show-ui-button { font-weight: bold; }
.quorvex-link { background: none !important; border: none !important; box-shadow: none !important;
  color: var(--jp-content-link-color, #1976d2) !important; cursor: pointer; text-decoration: underline;
  padding: 0 2px; width: auto; }
.quorvex-notification { padding: 6px 10px; margin: 4px 0; border-radius: 3px; border-left: 4px solid;
  line-height: 1.4; white-space: normal; }
.quorvex-notification-hint { border-color: var(--jp-border-color1, #bdbdbd); background: var(--jp-layout-color2, #f5f5f5); }
.quorvex-notification-info { border-color: #1976d2; background: rgba(25, 118, 210, 0.08); }
.quorvex-notification-warning { border-color: #f0ad4e; background: rgba(240, 173, 78, 0.12); }
.quorvex-notification-error { border-color: #d32f2f; background: rgba(211, 47, 47, 0.08); }
.quorvex-notification pre { white-space: pre-wrap; overflow-wrap: anywhere; max-height: 240px; overflow: auto;
  margin: 4px 0 0; }
.quorvex-notification pre.quorvex-stopped-detail { font-size: var(--jp-code-font-size, 12px);
  color: var(--jp-ui-font-color2, #616161); }
.quorvex-focus-box { padding: 8px 12px; border: 1px solid var(--jp-border-color2, #e0e0e0); border-radius: 4px; }
.quorvex-focus-box code { white-space: pre-wrap; }
.quorvex-window { width: 100%; }
.quorvex-window-header { align-items: center; }
.quorvex-window-title { font-weight: bold; font-size: var(--jp-ui-font-size2, 14px); }
.quorvex-window-control { width: 32px; padding: 0; }
.quorvex-loader { display: flex; align-items: center; gap: 8px; padding: 6px 0; color: var(--jp-ui-font-color2, #666); }
.quorvex-spinner { width: 14px; height: 14px; border: 2px solid var(--jp-border-color2, #ccc);
  border-top-color: var(--jp-brand-color1, #1976d2); border-radius: 50%; animation: quorvex-spin 0.8s linear infinite; }
@keyframes quorvex-spin { to { transform: rotate(360deg); } }
.quorvex-form-opening { position: relative; opacity: 0.55; outline: none; }
.quorvex-form-opening, .quorvex-form-opening * { cursor: progress !important; }
.quorvex-form-opening::after { content: ""; position: absolute; top: 50%; left: 50%; width: 20px; height: 20px;
  margin: -12px 0 0 -12px; border: 2px solid var(--jp-border-color2, #ccc); border-top-color: var(--jp-brand-color1, #1976d2);
  border-radius: 50%; animation: quorvex-spin 0.8s linear infinite; }
.quorvex-form-opening-control, .quorvex-form-opening-control * { cursor: progress !important; }
.quorvex-form-opening-control { opacity: 0.7; }
.quorvex-form-opening-cue { position: fixed; z-index: 10000; display: flex; align-items: center; gap: 6px;
  max-width: 360px; padding: 4px 8px; border: 1px solid var(--jp-border-color1, #bdbdbd); border-radius: 4px;
  background: var(--jp-layout-color1, #fff); color: var(--jp-ui-font-color1, #212121);
  font-size: var(--jp-ui-font-size1, 13px); box-shadow: 0 2px 6px rgba(0, 0, 0, 0.15); pointer-events: none; }
.quorvex-form-opening-cue[hidden], .quorvex-form-opening-cue [hidden] { display: none; }
.quorvex-form-opening-cue .quorvex-spinner { flex: 0 0 auto; }
.quorvex-form-opening-typed { min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: pre;
  padding: 0 4px; border: 1px solid var(--jp-border-color2, #e0e0e0); border-radius: 2px;
  font-family: var(--jp-code-font-family, monospace); background: var(--jp-input-background, #fff); }
.quorvex-error-modal { border: 1px solid #d32f2f; border-radius: 4px; padding: 4px 8px; margin: 6px 0;
  background: var(--jp-layout-color1, #fff); box-shadow: 0 2px 6px rgba(0, 0, 0, 0.15); }
.quorvex-error-modal.quorvex-error-modal-warning { border-color: #f0ad4e; }
.quorvex-error-modal pre { white-space: pre-wrap; word-break: normal; overflow-wrap: anywhere; max-height: 240px;
  overflow: auto; }
.quorvex-copy-button { align-items: center; }
.quorvex-close-button { width: 32px; padding: 0; flex: 0 0 auto; }
.quorvex-multiselect-hint { color: var(--jp-ui-font-color2, #777); font-size: var(--jp-ui-font-size0, 11px); }
.quorvex-wrangler { width: 100%; min-width: 0; gap: 6px; color: var(--jp-ui-font-color1, #212121); }
.quorvex-wrangler .widget-box, .quorvex-wrangler .widget-inline-hbox { min-width: 0; }
.quorvex-wrangler-header { flex-wrap: wrap; align-items: baseline; gap: 4px 16px; padding: 4px 8px;
  border-radius: 4px; background: var(--jp-layout-color2, #eee); }
.quorvex-wrangler-shape { font-size: var(--jp-ui-font-size2, 14px); }
.quorvex-wrangler-steps { color: var(--jp-ui-font-color2, #616161); }
.quorvex-wrangler-toolbar, .quorvex-wrangler .weftpane-toolbar, .quorvex-wrangler .weftpane-pager {
  flex-wrap: wrap; align-items: center; gap: 4px; }
.quorvex-wrangler-toolbar > *, .quorvex-wrangler .weftpane-toolbar > * { margin: 0; max-width: 100%; }
.quorvex-wrangler-toolbar .jupyter-button, .quorvex-wrangler .weftpane-toolbar .jupyter-button { width: auto; padding: 0 12px; }
.quorvex-wrangler-main { flex-wrap: wrap; align-items: flex-start; gap: 8px; width: 100%; }
.quorvex-wrangler-frame-box { flex: 1 1 420px; min-width: 0; max-width: 100%; overflow: hidden; }
.quorvex-wrangler-side-window { flex: 0 1 400px; width: auto; min-width: 280px; max-width: 100%; padding: 4px 8px;
  border: 1px solid var(--jp-border-color2, #e0e0e0); border-radius: 4px; background: var(--jp-layout-color1, #fff); }
.quorvex-form-window > .quorvex-window-body .widget-inline-hbox { flex-wrap: wrap; row-gap: 2px;
  max-width: calc(100% - 2 * var(--jp-widgets-margin, 2px)); }
.quorvex-form-window > .quorvex-window-body .widget-inline-hbox > .widget-label { max-width: 100%; height: auto;
  min-height: var(--jp-widgets-inline-height, 28px); line-height: 1.3; display: flex; align-items: center;
  text-align: left; white-space: normal; overflow-wrap: anywhere; }
.quorvex-form-window > .quorvex-window-body .widget-inline-hbox > input,
.quorvex-form-window > .quorvex-window-body .widget-inline-hbox > select,
.quorvex-form-window > .quorvex-window-body .widget-inline-hbox > textarea { flex: 1 1 120px; min-width: 0; max-width: 100%; }
.quorvex-form-window > .quorvex-window-body .widget-box,
.quorvex-form-window > .quorvex-window-body .widget-inline-hbox { min-width: 0; }
.quorvex-wrangler-frame { width: 100%; }
.quorvex-wrangler-panel { width: auto; max-width: 100%; }
.quorvex-wrangler-panel .lm-AccordionPanel-title, .quorvex-wrangler-panel .p-Accordion-title {
  font-weight: bold; }
.quorvex-live-code pre, .quorvex-wrangler-panel pre { margin: 0; padding: 6px 8px; max-width: 100%; overflow: auto;
  max-height: 320px; background: var(--jp-cell-editor-background, #f7f7f7); color: var(--jp-content-font-color1, #212121);
  border: 1px solid var(--jp-cell-editor-border-color, #e0e0e0); border-radius: 3px;
  font-family: var(--jp-code-font-family, monospace); font-size: var(--jp-code-font-size, 13px); }
.quorvex-grouped-select { display: flex; flex-direction: column; min-width: 0; max-width: 100%; }
.quorvex-grouped-select-row { display: flex; flex-wrap: wrap; align-items: center; gap: 4px; }
.quorvex-grouped-select-field { display: flex; align-items: center; gap: 4px; width: auto; max-width: 100%;
  height: var(--jp-widgets-inline-height, 28px); }
.quorvex-grouped-select-label { color: var(--jp-ui-font-color1, #212121); font-size: var(--jp-widgets-font-size, 13px);
  white-space: nowrap; }
.quorvex-grouped-select input { height: var(--jp-widgets-inline-height, 28px); box-sizing: border-box; max-width: 100%;
  color: var(--jp-widgets-input-color, #212121); background: var(--jp-widgets-input-background-color, #fff);
  border: var(--jp-widgets-input-border-width, 1px) solid var(--jp-widgets-input-border-color, #9e9e9e);
  font-size: var(--jp-widgets-font-size, 13px); padding: 0 6px; }
.quorvex-grouped-select .quorvex-grouped-select-list { flex: 0 1 250px; width: 250px; }
.quorvex-grouped-select optgroup { font-weight: bold; color: var(--jp-ui-font-color2, #616161); }
.quorvex-grouped-select option { font-weight: normal; color: var(--jp-widgets-input-color, #212121); }
.quorvex-grouped-select-note { color: var(--jp-ui-font-color2, #616161); font-size: var(--jp-ui-font-size0, 11px);
  min-height: 1em; width: 0; min-width: 100%; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.quorvex-page-watcher { display: none !important; }
.quorvex-multiselect option.quorvex-select-cursor { background: var(--jp-brand-color3, #bbdefb); }
.quorvex-ui .widget-inline-hbox.quorvex-select-search { min-width: min(110px, 100%); }
"""


def _style_html():
    return "<style>" + STYLE_SHEET + "</style>"


def style_sheet_widget():
    """A new widget that carries the style sheet (an ``HTML`` with a ``<style>`` element)."""
    widget = widgets.HTML(_style_html())
    widget.add_class("quorvex-style-sheet")
    return widget


_style_injected = False


def inject_style_sheet(force=False):
    """Display the style sheet once per kernel (again with ``force``)."""
    global _style_injected
    if _style_injected and not force:
        return
    from IPython.display import HTML, display

    display(HTML(_style_html()))
    _style_injected = True
