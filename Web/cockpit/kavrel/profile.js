// SPDX-License-Identifier: MIT
// The machine's whole configuration as a profile: downloaded from kavrelctl
// export, and uploaded with its difference to the machine shown (kavrelctl
// diff) before kavrelctl apply checks it and sets what differs.
import { run } from "./kavrelctl.js";
import { confirmChange, element } from "./ui.js";

const profile = { text: null, diff: null, page: null };

function byId(id) {
    return document.getElementById(id);
}

function fieldsText(fields) {
    return Object.entries(fields || {}).map(([key, value]) => key + " " + value).join(", ");
}

function say(text, failed) {
    const message = byId("profile-message");
    message.textContent = text;
    message.classList.toggle("failed", Boolean(failed));
}

async function download() {
    const exported = await run(["export"]);
    if (exported.error !== undefined) {
        say(exported.error.message, true);
        return;
    }
    const blob = new Blob([JSON.stringify(exported, null, 2) + "\n"], { type: "application/json" });
    const link = element("a", { href: URL.createObjectURL(blob), download: "kavrel-profile.json" });
    document.body.append(link);
    link.click();
    link.remove();
    URL.revokeObjectURL(link.href);
    say("Profile downloaded.");
}

function showDiff(diff) {
    const rows = diff.items.map(item =>
        element("tr", { "data-item": item.item },
                element("th", { scope: "row" }, item.item, item.disruptive ? element("span", { class: "disruptive-mark" }, " can cut power or reset") : ""),
                element("td", { "data-label": "Now" }, fieldsText(item.before)),
                element("td", { "data-label": "In the profile" }, fieldsText(item.after)),
                element("td", { "data-label": "Result" }, item.result)));
    byId("diff-rows").replaceChildren(...rows);
    byId("diff").hidden = diff.items.length === 0;
    byId("apply-actions").hidden = !diff.changed;
    byId("apply-profile").disabled = profile.page.readOnly();
    say(diff.changed ? "The profile differs from the machine in " + diff.items.filter(item => item.result !== "same").length +
                       " items: check them, then apply." : "The machine matches this profile.");
}

async function upload(file) {
    profile.text = await file.text();
    profile.diff = null;
    byId("apply-actions").hidden = true;
    const diff = await run(["diff", "-"], profile.text);
    if (diff.error !== undefined) {
        byId("diff").hidden = true;
        say(diff.error.message, true);
        return;
    }
    profile.diff = diff;
    showDiff(diff);
}

function applyArguments(check, confirmed) {
    const args = ["apply"];
    if (check)
        args.push("--check");
    if (confirmed)
        args.push("--allow-watchdog");
    if (!check && byId("profile-save").checked)
        args.push("--save");
    return [...args, "-"];
}

async function apply() {
    const disruptive = profile.diff.items.filter(item => item.disruptive).map(item => item.item);
    const confirmed = disruptive.length > 0;
    if (confirmed && !await confirmChange("this profile", disruptive))
        return;
    const check = await run(applyArguments(true, confirmed), profile.text);
    if (check.error !== undefined) {
        say(check.error.message, true);
        return;
    }
    const applied = await run(applyArguments(false, confirmed), profile.text);
    if (applied.error !== undefined) {
        say(applied.error.message, true);
    } else {
        showDiff(applied);
        say(applied.changed ? "Profile applied." : "Nothing to change: the machine matches this profile.");
        byId("apply-actions").hidden = true;
    }
    profile.page.refresh();
}

// page: { refresh(), readOnly() }
export function setUpProfile(page) {
    profile.page = page;
    byId("download-profile").addEventListener("click", download);
    byId("upload-profile").addEventListener("change", event => {
        if (event.target.files.length > 0)
            upload(event.target.files[0]);
    });
    byId("apply-profile").addEventListener("click", apply);
}
