// The least an SDL2 program can do to show one 640x350 frame, as the yardstick
// for vormix1's start-up time and memory (scripts/measure.sh startup): a window of the
// size given, one page of EGA blue stretched to 4:3 into it, then it waits for
// a key or the close button (at most 20 s) and ends.
// Usage: bare_window WIDTH HEIGHT [surface|renderer]
//        bare_window WIDTH HEIGHT keys [X,Y,W,H ...]
//   surface   the window's own surface, drawn by the processor (vormix1's way)
//   renderer  SDL's accelerated renderer and a streaming texture
//   keys      the yardstick of scripts/measure.sh remote: on the window surface, each
//             key turns the page the other blue and presents it again, the
//             whole window or only the window rectangles given; it ends on
//             SIGTERM, the close button or after 120 s
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The 4:3 picture letterboxed in the window.
static SDL_Rect picture(int w, int h)
{
    int pw = w, ph = w * 3 / 4;
    if (ph > h) {
        ph = h;
        pw = h * 4 / 3;
    }
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

static bool show_on_surface(SDL_Window* window, SDL_Surface* page)
{
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen == nullptr) return false;
    SDL_Rect target = picture(screen->w, screen->h);
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    SDL_Surface* converted = SDL_ConvertSurface(page, screen->format, 0);
    if (converted == nullptr) return false;
    if (SDL_SoftStretchLinear(converted, nullptr, screen, &target) != 0) SDL_BlitScaled(converted, nullptr, screen, &target);
    SDL_FreeSurface(converted);
    return SDL_UpdateWindowSurface(window) == 0;
}

static SDL_Renderer* renderer; // the accelerated way, once made
static SDL_Texture* texture;   // the page on it

static bool show_with_renderer(SDL_Window* window, SDL_Surface* page)
{
    if (renderer == nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer == nullptr) return false;
        texture = SDL_CreateTextureFromSurface(renderer, page);
    }
    int w, h;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Rect target = picture(w, h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
    return true;
}

// ---- keys: one present per key --------------------------------------------------------------

constexpr int most_rects = 16;
static SDL_Rect changed[most_rects]; // the window rectangles a key presents
static int changed_count;            // 0: the whole window
static SDL_Surface* keys_page;       // the page in the window's own format
static bool light;                   // the page shows light blue

// The part of the 640x350 page that falls into a rectangle of the picture.
static SDL_Rect page_part(const SDL_Rect& in_window, const SDL_Rect& picture)
{
    SDL_Rect r = {(in_window.x - picture.x) * 640 / picture.w, (in_window.y - picture.y) * 350 / picture.h,
                  (in_window.w * 640 + picture.w - 1) / picture.w, (in_window.h * 350 + picture.h - 1) / picture.h};
    if (r.x < 0) r.x = 0;
    if (r.y < 0) r.y = 0;
    if (r.w < 1) r.w = 1;
    if (r.h < 1) r.h = 1;
    if (r.x + r.w > 640) r.w = 640 - r.x;
    if (r.y + r.h > 350) r.h = 350 - r.y;
    return r;
}

// The page stretched into the whole picture (full is true) or into the changed
// rectangles only, and just those sent.
static bool present_keys(SDL_Window* window, bool full)
{
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen == nullptr) return false;
    if (keys_page == nullptr || keys_page->format->format != screen->format->format) {
        SDL_FreeSurface(keys_page);
        keys_page = SDL_CreateRGBSurfaceWithFormat(0, 640, 350, 32, screen->format->format);
        if (keys_page == nullptr) return false;
    }
    SDL_FillRect(keys_page, nullptr, light ? SDL_MapRGB(keys_page->format, 0x55, 0x55, 0xFF)
                                           : SDL_MapRGB(keys_page->format, 0x00, 0x00, 0xAA));
    SDL_Rect target = picture(screen->w, screen->h);
    if (full || changed_count == 0) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_SoftStretchLinear(keys_page, nullptr, screen, &target);
        return SDL_UpdateWindowSurface(window) == 0;
    }
    for (int i = 0; i < changed_count; i++) {
        SDL_Rect part = page_part(changed[i], target);
        SDL_Rect into = changed[i];
        SDL_SoftStretchLinear(keys_page, &part, screen, &into);
    }
    return SDL_UpdateWindowSurfaceRects(window, changed, changed_count) == 0;
}

static int run_keys(SDL_Window* window, int argc, char** argv)
{
    for (int i = 4; i < argc && changed_count < most_rects; i++) {
        SDL_Rect& r = changed[changed_count];
        if (std::sscanf(argv[i], "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h) == 4 && r.w > 0 && r.h > 0) changed_count++;
    }
    if (!present_keys(window, true)) return 1;
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 120000;) {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_KEYDOWN) {
            light = !light;
            present_keys(window, false);
        }
        if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            present_keys(window, true);
    }
    SDL_FreeSurface(keys_page);
    SDL_Quit();
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        SDL_Log("usage: bare_window WIDTH HEIGHT [surface|renderer|keys [X,Y,W,H ...]]");
        return 2;
    }
    bool accelerated = argc > 3 && std::strcmp(argv[3], "renderer") == 0;
    bool keys = argc > 3 && std::strcmp(argv[3], "keys") == 0;
    if (!accelerated) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare_window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::atoi(argv[1]), std::atoi(argv[2]), SDL_WINDOW_RESIZABLE);
    SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, 640, 350, 32, SDL_PIXELFORMAT_XRGB8888);
    if (window == nullptr || page == nullptr) return 1;
    if (keys) return run_keys(window, argc, argv);
    SDL_FillRect(page, nullptr, SDL_MapRGB(page->format, 0x00, 0x00, 0xAA));
    if (!(accelerated ? show_with_renderer(window, page) : show_on_surface(window, page))) return 1;
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 20000;) {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            accelerated ? show_with_renderer(window, page) : show_on_surface(window, page);
    }
    SDL_Quit();
    return 0;
}
