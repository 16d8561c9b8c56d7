#!/usr/bin/env bash
# With a StatusNotifierItem host instead of an XEmbed tray, the program
# registers its item, and one Activate on it brings the hidden window back.
# shellcheck source=lib.sh
DESKTOP_TRAY=sni
source "$(dirname "$0")/lib.sh"
case_begin sni-activate

app_start_fresh
[[ -z "$(tray_icon)" ]] || fail "the program has an XEmbed tray icon without an XEmbed tray"

click_control "push button" 托盘
desktop_wait_for 10 main_window_unmapped || fail "\"托盘\" left the window mapped"
sni_call Activate || fail "Activate on $SNI_ITEM failed"
desktop_wait_for 10 main_window_mapped || fail "Activate on the item did not bring the window back"
note "ok"
