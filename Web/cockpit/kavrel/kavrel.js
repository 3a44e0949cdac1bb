// SPDX-License-Identifier: MIT
// The vehicle controller page: every group of the catalogue with its values,
// refreshed on an interval and at once after a change, the controller's
// events as they come, settings, and the state of kavreld and the controller.
import { run, monitor } from "./kavrelctl.js";
import { groupEntries, settingName, isChoice, checkValue, setArguments } from "./catalogue.js";
import { confirmChange, element } from "./ui.js";
import { setUpProfile } from "./profile.js";

const kRefreshMs = 5000;
const kEventsKept = 100;
const kEventKinds = {
    key: "Sleep key",
    alarm: "Alarm",
    battery: "Battery",
    "service-lost": "Service lost",
    "service-back": "Service back",
};

const page = {
    catalogue: null,
    status: null,         // the last status document that had values
    portProblem: null,    // the error of the last status, when it had none
    serviceLost: null,    // monitor's text while the service is gone
    controllerWasLost: false,
    access: { settings: true },
    refreshing: null,
    views: [],            // per group entry: what shows its values
};

// ---- state of the service and the controller -----------------------------

function mainboardLost(status) {
    const rows = page.views.filter(view => view.entry.item.controller === "mainboard").flatMap(view => view.entry.rows);
    return rows.length > 0 && rows.every(row => isError(valueOf(status, row)));
}

function valueOf(status, row) {
    return (status[row.group] || {})[row.key];
}

function isError(value) {
    return !value || value.error !== undefined;
}

function pageState() {
    if (page.serviceLost || (page.portProblem && page.portProblem.problem === "service-not-running")) {
        return {
            kind: "service-down",
            title: "kavreld is not running",
            detail: (page.serviceLost || page.portProblem.message) + ". Start it with: sudo systemctl start kavreld",
        };
    }
    if (page.portProblem)
        return { kind: "unreachable", title: "The controller cannot be reached", detail: page.portProblem.message };
    if (page.status && mainboardLost(page.status))
        return {
            kind: "controller-lost",
            title: "The controller does not answer",
            detail: "kavreld runs, but the controller gives no reply: check its power and cable. The page goes on asking.",
        };
    if (page.controllerWasLost)
        return { kind: "back", title: "The controller answers again", detail: "" };
    return { kind: "ok", title: "", detail: "" };
}

function showState() {
    const state = pageState();
    document.body.dataset.state = state.kind;
    const banner = document.getElementById("state");
    banner.hidden = state.kind === "ok";
    banner.className = "banner banner-" + state.kind;
    banner.replaceChildren(element("strong", {}, state.title), element("span", {}, state.detail));
    if (state.kind === "controller-lost")
        page.controllerWasLost = true;
    document.getElementById("values").classList.toggle("stale", state.kind !== "ok" && state.kind !== "back");
}

// ---- access ---------------------------------------------------------------

function showAccess() {
    const readOnly = !page.access.settings;
    document.body.classList.toggle("read-only", readOnly);
    const banner = document.getElementById("access");
    banner.hidden = !readOnly;
    if (readOnly) {
        banner.replaceChildren(
            element("strong", {}, "Values are read-only"),
            element("span", {}, page.access.reason + "."),
            element("span", {}, "Turning on administrative access in Cockpit also allows changes."));
    }
    for (const button of document.querySelectorAll("button.change, button.apply-profile"))
        button.disabled = readOnly;
}

async function checkAccess() {
    const access = await run(["access"]);
    if (access.error === undefined && access.settings !== page.access.settings) {
        page.access = access;
        showAccess();
    }
}

// ---- values ---------------------------------------------------------------

function valueText(value) {
    if (value === undefined)
        return "";
    if (value.error !== undefined)
        return "?  (" + value.error + (value.skipped ? ", not asked" : "") + ")";
    if (value.unavailable !== undefined)
        return "n/a (" + value.unavailable + ")";
    return value.text;
}

function showValues() {
    for (const view of page.views) {
        for (const row of view.entry.rows) {
            const value = page.status ? valueOf(page.status, row) : undefined;
            view.cells[row.key].textContent = valueText(value);
            view.cells[row.key].classList.toggle("failed", value !== undefined && value.error !== undefined);
        }
    }
    for (const group of page.catalogue.groups)
        showGroupNote(group);
}

// A group whose every value failed says which controller is missing: the
// battery module or the PoE controller behind the main board.
function showGroupNote(group) {
    const views = page.views.filter(view => view.entry.item.group.id === group.id && view.entry.rows.length > 0);
    const rows = views.flatMap(view => view.entry.rows);
    const silent = page.status !== null && rows.length > 0 && rows.every(row => isError(valueOf(page.status, row)));
    const controllers = new Set(views.map(view => view.entry.item.controller));
    const note = document.getElementById("note-" + group.id);
    note.hidden = !silent || controllers.has("mainboard");
    note.textContent = controllers.has("battery-module") ? "No battery module answers: it is absent or switched off."
                                                         : "This controller does not answer.";
}

// Values the status document has beyond the catalogue's items (the BIOS
// version, a fact of the host).
function extraRows(groupId, status) {
    const known = new Set(page.views.filter(view => view.entry.item.group.id === groupId)
            .flatMap(view => view.entry.rows.map(row => row.key)));
    return Object.keys(status[groupId] || {}).filter(key => !known.has(key));
}

function showExtraRows(status) {
    for (const group of page.catalogue.groups) {
        const list = document.getElementById("extra-" + group.id);
        const rows = extraRows(group.id, status).map(key =>
            element("div", { class: "row", "data-key": key },
                    element("dt", {}, key),
                    element("dd", {}, valueText(status[group.id][key]))));
        list.replaceChildren(...rows);
    }
}

async function refresh() {
    if (page.refreshing)
        return page.refreshing;
    page.refreshing = (async () => {
        const [status] = await Promise.all([run(["status"]), checkAccess()]);
        if (status.error !== undefined) {
            page.portProblem = status.error;
        } else {
            page.portProblem = null;
            const wasLost = page.status && mainboardLost(page.status);
            page.status = status;
            if (!wasLost && !mainboardLost(status))
                page.controllerWasLost = false;
            showValues();
            showExtraRows(status);
        }
        showState();
    })().finally(() => { page.refreshing = null });
    return page.refreshing;
}

// ---- settings -------------------------------------------------------------

function fieldControl(entry, field, id) {
    const current = page.status && entry.rows.find(row => row.field === field);
    const value = current ? valueOf(page.status, current) : undefined;
    const raw = value && value.raw !== undefined ? String(value.raw) : "";
    if (isChoice(field)) {
        const select = element("select", { id, name: field.key });
        for (const choice of field.format.values)
            select.append(element("option", { value: String(choice.number) }, choice.text));
        select.value = raw || String(field.format.values[0].number);
        return select;
    }
    return element("input", {
        id, name: field.key, type: "text", inputmode: "numeric", value: raw, autocomplete: "off",
        "aria-describedby": id + "-range",
    });
}

function fieldLabel(entry, field) {
    if (entry.index !== null)
        return entry.rows.length > 0 ? entry.rows[0].label : entry.item.summary;
    return field.label;
}

function openForm(view) {
    const { entry } = view;
    if (view.form) {
        view.form.querySelector("select, input").focus();
        return;
    }
    const base = "edit-" + entry.item.key.replace(/\./g, "-") + (entry.index === null ? "" : "-" + entry.index);
    const error = element("p", { class: "form-error", role: "alert", id: base + "-error" });
    const form = element("form", { class: "edit", "aria-label": settingName(entry) });
    for (const field of entry.item.fields) {
        const id = base + "-" + field.key;
        const parts = [element("label", { for: id }, fieldLabel(entry, field)), fieldControl(entry, field, id)];
        if (field.format.range) {
            const { lo, hi } = field.format.range;
            const unit = field.unit ? " " + field.unit.symbol : "";
            parts.push(element("span", { class: "hint", id: id + "-range" }, lo + " to " + hi + unit));
        }
        form.append(element("div", { class: "field" }, ...parts));
    }
    const cancel = element("button", { type: "button", class: "secondary" }, "Cancel");
    form.append(error, element("div", { class: "actions" },
                               element("button", { type: "submit", class: "primary" }, "Apply"), cancel));
    cancel.addEventListener("click", () => closeForm(view));
    form.addEventListener("keydown", event => {
        if (event.key === "Escape")
            closeForm(view);
    });
    form.addEventListener("submit", event => {
        event.preventDefault();
        submitForm(view, form, error);
    });
    view.form = form;
    view.block.append(form);
    view.button.setAttribute("aria-expanded", "true");
    form.querySelector("select, input").focus();
}

function closeForm(view) {
    if (!view.form)
        return;
    view.form.remove();
    view.form = null;
    view.button.setAttribute("aria-expanded", "false");
    view.button.focus();
}

async function submitForm(view, form, error) {
    const { entry } = view;
    const values = {};
    for (const field of entry.item.fields)
        values[field.key] = form.elements[field.key].value;
    const mistake = entry.item.fields.map(field => checkValue(entry, field, values[field.key])).find(Boolean);
    if (mistake) {
        error.textContent = mistake;
        form.elements[entry.item.fields.find(field => checkValue(entry, field, values[field.key])).key].focus();
        return;
    }
    if (entry.item.disruptive && !await confirmChange(entry.item.summary, [settingName(entry)]))
        return;
    error.textContent = "";
    form.setAttribute("aria-busy", "true");
    const result = await run(setArguments(entry, values));
    form.removeAttribute("aria-busy");
    if (result.error !== undefined) {
        error.textContent = result.error.message;
        if (result.error.problem === "read-only") {
            page.access = { settings: false, reason: result.error.message };
            showAccess();
        }
        return;
    }
    closeForm(view);
    announce(settingName(entry) + ": done");
    refresh();
}

function announce(text) {
    document.getElementById("announcement").textContent = text;
}

// ---- building the page from the catalogue ---------------------------------

function entryView(entry) {
    const cells = {};
    const rows = entry.rows.map(row => {
        cells[row.key] = element("dd", {});
        return element("div", { class: "row", "data-key": row.key }, element("dt", {}, row.label), cells[row.key]);
    });
    const block = element("div", { class: "entry", "data-item": entry.item.key });
    if (entry.index !== null)
        block.dataset.index = String(entry.index);
    block.append(element("dl", {}, ...rows));
    const view = { entry, cells, block, form: null, button: null };
    if (entry.item.settable) {
        const name = entry.rows.length === 1 && entry.index !== null ? entry.rows[0].label : entry.item.summary;
        view.button = element("button", { type: "button", class: "change", "aria-expanded": "false" },
                              entry.rows.length > 0 ? "Change" : "Set", element("span", { class: "visually-hidden" }, " " + name));
        if (entry.rows.length === 0)
            block.prepend(element("p", { class: "summary" }, entry.item.summary));
        if (entry.item.disruptive)
            view.button.classList.add("disruptive");
        view.button.addEventListener("click", () => openForm(view));
        block.append(view.button);
    }
    return view;
}

function buildGroups() {
    const values = document.getElementById("values");
    for (const group of page.catalogue.groups) {
        const heading = element("h2", { id: "group-" + group.id }, group.title);
        const section = element("section", { class: "group", "aria-labelledby": heading.id, "data-group": group.id }, heading);
        section.append(element("p", { class: "note", id: "note-" + group.id, hidden: "" }));
        for (const entry of groupEntries(page.catalogue, group.id)) {
            const view = entryView(entry);
            page.views.push(view);
            section.append(view.block);
        }
        section.append(element("dl", { id: "extra-" + group.id, class: "extra" }));
        values.append(section);
    }
}

// ---- events ---------------------------------------------------------------

function showEvent(event) {
    const list = document.getElementById("event-list");
    const time = new Date(event.time);
    const item = element("li", { "data-event": event.event },
                         element("time", { datetime: event.time }, time.toLocaleTimeString()),
                         element("span", { class: "event-kind" }, kEventKinds[event.event] || event.event),
                         element("span", { class: "event-texts" }, event.texts.join(", ")));
    list.prepend(item);
    while (list.children.length > kEventsKept)
        list.lastElementChild.remove();
    document.getElementById("events-empty").hidden = true;
}

function onMonitorDocument(document_) {
    if (document_.error !== undefined) {
        page.portProblem = document_.error;
        showState();
        return;
    }
    showEvent(document_);
    if (document_.event === "service-lost") {
        page.serviceLost = document_.texts.join(", ");
        showState();
    } else if (document_.event === "service-back") {
        page.serviceLost = null;
        refresh();
    }
}

// monitor ends when it cannot start (kavreld not running) or the device goes
// away; it is started again on the refresh interval.
function watchEvents() {
    monitor(onMonitorDocument, () => window.setTimeout(watchEvents, kRefreshMs));
}

// ---- start ----------------------------------------------------------------

async function start() {
    const catalogue = await run(["catalogue"]);
    if (catalogue.error !== undefined) {
        page.portProblem = catalogue.error;
        document.getElementById("state").hidden = false;
        document.getElementById("state").replaceChildren(
                element("strong", {}, "kavrelctl is not available"), element("span", {}, catalogue.error.message));
        document.body.dataset.state = "no-kavrelctl";
        return;
    }
    page.catalogue = catalogue;
    buildGroups();
    setUpProfile({ refresh, announce, readOnly: () => !page.access.settings });
    watchEvents();
    document.getElementById("refresh").addEventListener("click", refresh);
    await refresh();
    document.body.dataset.ready = "true";
    window.setInterval(refresh, kRefreshMs);
}

start();
