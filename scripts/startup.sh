#!/usr/bin/env bash
# Start-up time and peak memory against a bare SDL2 window: the same as
# scripts/measure.sh startup [ROUNDS], by the name the start's goals cite.
exec bash "$(dirname "$0")/measure.sh" startup "$@"
