// Graphics start-up and the fixed parameter screen: the frame, the column
// titles, the name lists, and the cursor state every editor part draws by.
#include "screen/layout.h"

#include "data/item_catalogue.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/graphics.h"
#include "machine/keys.h"

column_cursor column_state[4] = {start_cursor[0], start_cursor[1], start_cursor[2], start_cursor[3]};
int8_t current_column = 0;  // the column that has the cursor
int16_t screen_max_x;       // getmaxx() once graphics is open
int16_t screen_max_y;       // getmaxy() once graphics is open

// The four full-width lines of the frame, with the lines they are drawn at.
static const char* const frame_lines[4] = {
    "╔══════════════════╦═══════════════════╦═══════════════════╦═══════════════════╗"_cp866, // y 0
    "╚═══════════════════════╡Esc - окончание редактирования╞═══════════════════════╝"_cp866, // y 339
    "╠══════════════════╩═══════════════════╩═══════════════════╩═══════════════════╣"_cp866, // y 255
    "╠══════════════════════════════════════════════════════════════════════════════╣"_cp866, // y 32
};

static const int16_t title_x[4] = {14, 168, 332, 492}; // column titles, all at y 18

int column_at(int x)
{
    for (int k = 0; k < column_count; k++)
        if (x >= start_cursor[k].x && x <= start_cursor[k].x + bar_right) return k;
    return -1;
}

int visible_row_at(int y)
{
    if (y < rows_top || y >= rows_top + row_pitch * visible_rows) return -1;
    return (y - rows_top) / row_pitch;
}

bool start_graphics()
{
    int16_t driver = 3; // EGA
    int16_t mode = 1;   // 640x350, 16 colours, two pages
    initgraph(&driver, &mode, " ");
    int16_t status = graphresult();
    if (status != 0) {
        console_print("\nОшибка при инициализации графической системы:\n "_cp866);
        console_print(grapherrormsg(status));
        console_print("\n");
        console_print("Нажмите любую клавишу для остановки\n"_cp866);
        getch();
        return false;
    }
    screen_max_x = getmaxx();
    screen_max_y = getmaxy();
    return true;
}

void draw_screen()
{
    // Page 1 is shown while page 0 is drawn, so the screen appears finished.
    setactivepage(0);
    setvisualpage(1);
    setfillstyle(1, 1);
    bar(0, 0, screen_max_x, screen_max_y);
    setcolor(62);
    outtextxy(0, 0, frame_lines[0]);
    for (int16_t y = 7; y <= 335; y += 8) {
        outtextxy(0, y, "║"_cp866);
        outtextxy(632, y, "║"_cp866);
    }
    for (int16_t y = 7; y <= 247; y += 8) {
        outtextxy(152, y, "║"_cp866);
        outtextxy(312, y, "║"_cp866);
        outtextxy(472, y, "║"_cp866);
    }
    outtextxy(0, 32, frame_lines[3]);
    outtextxy(0, 339, frame_lines[1]);
    outtextxy(0, 255, frame_lines[2]);
    for (int c = 0; c < 4; c++)
        outtextxy(title_x[c], 18, column_titles[c]);
    // Each list's first ten rows from its top, row by row across the columns.
    for (int i = 0; i < visible_rows; i++)
        for (int c = 0; c < 4; c++)
            if (column_state[c].top + i <= column_state[c].last)
                outtextxy(column_state[c].x, static_cast<int16_t>(names_top + row_pitch * i),
                          item_names[c][column_state[c].top + i]);
    setactivepage(0);
    setvisualpage(0);
}

void draw_column_names()
{
    const column_cursor& col = column_state[current_column];
    setfillstyle(1, 1);
    bar(col.x, names_top, static_cast<int16_t>(col.x + bar_right), rows_bottom);
    for (int i = 0; i < visible_rows; i++)
        if (col.top + i <= col.last) // a row past the last item stays cleared
            outtextxy(col.x, static_cast<int16_t>(names_top + row_pitch * i),
                      item_names[current_column][col.top + i]);
}
