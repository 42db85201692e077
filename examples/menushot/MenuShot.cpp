// kro-menushot (Windows build only): opens the popup menu of a sample
// plug-in's function plugin, as the library generated it, in a real window,
// and saves a picture of the window with the menu open as a 24-bit BMP.
// scripts/menu-screenshot runs it under wine for docs/.
//
//   kro-menushot <plug-in directory> <plugin handle> <picture.bmp>
//
// The window is a 3D view as a host registers it: the library's window
// procedure takes its messages. TrackPopupMenu runs the menu's own message
// loop; a timer walks into the first popup with the arrow keys, takes the
// picture and closes the menu.
#include <KROPluginBase7.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kViewClass[] = "KROMenuShotView";
constexpr UINT_PTR kStepTimer = 1;
constexpr UINT kStepMilliseconds = 250;
constexpr int kMargin = 12;  // around the window, so that its frame shows whole
// A caption without the system menu's buttons, whose glyphs wine's fonts
// may lack.
constexpr DWORD kViewStyle = WS_OVERLAPPED | WS_CAPTION;

struct Shot {
  HWND view = nullptr;
  std::string path;
  int step = 0;
  bool saved = false;
};
Shot shot;

bool saveBitmap(const RECT& area, const std::string& path) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT) != 0;
  SelectObject(memory, previous);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as a BMP file keeps its rows
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
  const bool read = copied && GetDIBits(memory, bitmap, 0, height, pixels.data(),
                                        reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!read) return false;

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

// One step per tick, while the menu's loop runs: it reads the keys posted to
// the thread like typed ones.
void nextStep() {
  switch (shot.step++) {
    case 0: PostMessageA(shot.view, WM_KEYDOWN, VK_DOWN, 0); break;   // select the first entry
    case 1: PostMessageA(shot.view, WM_KEYDOWN, VK_RIGHT, 0); break;  // open its popup
    case 2: break;                                                    // let it draw
    case 3: {
      RECT area;
      GetWindowRect(shot.view, &area);
      InflateRect(&area, kMargin, kMargin);
      shot.saved = saveBitmap(area, shot.path);
      EndMenu();
      break;
    }
    default: EndMenu(); break;
  }
}

// Draws the stand-in of a rendered scene: a sky over the ground, and the
// compass's corner box.
void paint(HWND hWnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hWnd, &paint);
  RECT client;
  GetClientRect(hWnd, &client);
  RECT sky = client;
  sky.bottom = client.bottom * 3 / 5;
  RECT ground = client;
  ground.top = sky.bottom;
  HBRUSH skyBrush = CreateSolidBrush(RGB(118, 160, 204));
  HBRUSH groundBrush = CreateSolidBrush(RGB(112, 140, 96));
  FillRect(dc, &sky, skyBrush);
  FillRect(dc, &ground, groundBrush);
  DeleteObject(skyBrush);
  DeleteObject(groundBrush);
  RECT box{client.right - 48, 0, client.right, 48};
  HBRUSH boxBrush = CreateSolidBrush(RGB(240, 240, 240));
  FillRect(dc, &box, boxBrush);
  DeleteObject(boxBrush);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, "N", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT label{8, client.bottom - 24, client.right - 8, client.bottom - 4};
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextA(dc, "The popup menu of MeasureTool.rpk, as the library made it", -1, &label, DT_LEFT | DT_SINGLELINE);
  EndPaint(hWnd, &paint);
}

LRESULT CALLBACK viewProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: paint(hWnd); return 0;
    case WM_TIMER:
      if (wParam == kStepTimer) nextStep();
      return 0;
    default: return DefWindowProcA(hWnd, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kro-menushot <plug-in directory> <plugin handle> <picture.bmp>\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  shot.path = argv[3];
  KROPlatform::setMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT) {
    std::fprintf(stderr, "%s: %s\n", KROPlatform::toUtf8(caption).c_str(), KROPlatform::toUtf8(text).c_str());
    return IDOK;
  });

  // The host's order: engine root and singletons, plug-ins, then the view.
  auto root = std::make_unique<YAV::Root>();
  auto registry = std::make_unique<KRO::FunctionPluginManager>();
  auto dispatcher = std::make_unique<KRO::WindowMsgDispatcher>();
  auto threads = std::make_unique<KRO::SubDLLThreadManager>();
  auto plugins = std::make_unique<KRO::PluginManager>();
  plugins->loadPlugins(dir);
  KRO::FunctionPluginBase* plugin = registry->getFunctionPlugin(argv[2]);
  if (plugin == nullptr) {
    std::fprintf(stderr, "kro-menushot: no function plugin \"%s\" in %s\n", argv[2], dir.c_str());
    return 1;
  }

  WNDCLASSA viewClass{};
  viewClass.lpfnWndProc = viewProcedure;
  viewClass.hInstance = GetModuleHandleA(nullptr);
  viewClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  viewClass.lpszClassName = kViewClass;
  RegisterClassA(&viewClass);
  RECT frame{0, 0, 440, 260};
  AdjustWindowRectEx(&frame, kViewStyle, FALSE, 0);
  shot.view = CreateWindowExA(0, kViewClass, "kro-host - view main", kViewStyle, 40, 40, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  YAV::SceneManager scene("main");
  YAV::Camera camera("main camera", &scene);
  YAV::RenderWindow target(shot.view);
  YAV::Viewport viewport(&camera, &target);
  dispatcher->addWnd(shot.view, &viewport);
  ShowWindow(shot.view, SW_SHOWNORMAL);
  UpdateWindow(shot.view);
  SetForegroundWindow(shot.view);

  POINT at{24, 24};
  ClientToScreen(shot.view, &at);
  SetTimer(shot.view, kStepTimer, kStepMilliseconds, nullptr);
  TrackPopupMenu(plugin->getHMenu(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, shot.view, nullptr);
  KillTimer(shot.view, kStepTimer);

  plugins.reset();
  dispatcher->removeAllWnds();
  DestroyWindow(shot.view);
  threads.reset();
  dispatcher.reset();
  registry.reset();
  delete YAV::Singleton<KRO::InputCreator>::getSingletonPtr();
  root.reset();
  KROPlatform::setMessageBoxHandler(nullptr);
  if (!shot.saved) {
    std::fprintf(stderr, "kro-menushot: the picture of the open menu could not be taken\n");
    return 1;
  }
  return 0;
}
