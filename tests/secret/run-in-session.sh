#!/bin/sh
# Runs a test binary inside a private session bus, with a fresh HOME whose keyring the
# Secret Service unlocks without a prompt. Everything goes when the session ends.
exec dbus-run-session -- sh -c '
  HOME=$(mktemp -d) && export HOME || exit 1
  trap "rm -rf \"\$HOME\"" EXIT
  printf velmora-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  VELMORA_SECRET_SESSION=1 "$@"' sh "$@"
