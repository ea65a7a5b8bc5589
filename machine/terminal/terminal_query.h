// What a terminal can show, found by asking it: device attributes (sixel is
// attribute 4), the kitty graphics query, the largest sixel image it takes
// (xterm's XTSMGRAPHICS), its sizes in pixels and cells, whether it reports
// the mouse in pixels (mode 1016),
// all in one write, with the device attributes last since every terminal
// answers them: their answer closes the round trip.
#pragma once

// The questions, in one write. multiplexed: without the kitty query, whose
// APC tmux takes for the pane's title and GNU screen for its hardstatus line,
// and both keep it after the run; neither shows kitty images.
const char* terminal_questions(bool multiplexed);
// Whether the terminal is tmux or GNU screen, or a program runs inside one,
// from the environment's TERM (theirs begin "tmux" or "screen", over ssh
// too), TMUX and STY (each set inside its own); null where unset.
bool terminal_multiplexed(const char* term, const char* tmux, const char* sty);

struct terminal_answers {
    bool complete;                            // the device attributes came: every answer before them too
    bool sixel;                               // the attributes name sixel graphics
    bool kitty;                               // the kitty graphics query was answered OK
    int width_px, height_px;                  // the text area in pixels (0: not told)
    int cell_w, cell_h;                       // a cell in pixels (0: not told)
    int columns, rows;                        // the text area in cells (0: not told)
    int graphics_w, graphics_h;               // the largest sixel image in pixels (0: not told)
    bool pixel_mouse;                         // the mouse can be reported in pixels (mode 1016)
};

// The answers among bytes[0..length) into *answers; what is no answer (keys
// typed meanwhile) goes on to keys (room for length bytes), its count in
// *key_length. Returns the bytes used: an answer cut off at the end waits,
// unless it is already longer than any answer (then it is keys).
int take_answers(const char* bytes, int length, terminal_answers* answers, char* keys, int* key_length);
