#pragma once
// The main window TForm1 and everything it owns: the device session (link, send chain, reply
// dispatcher, target device), the parameter model with its frames, the response graph, the selection
// state of the channel panel, and the parts of the window that live in their own files (connection
// control, device addressing and search, the editors, presets and PC files). There are no globals: a
// test builds a fresh MainForm on a virtual loop with scripted dialogs and a simulated line, and drives
// it through its controls.
//
// Every part is constructed after the layout, creates the controls inside its own boxes and hooks the
// events of the controls it owns. The editors of ui/ work on this object; the device exchanges of
// presets/ and addressing/ get the boxes they fill and reach the window through its WindowShell side.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graph/response_graph.h"
#include "link/port_source.h"
#include "model/param_frames.h"
#include "model/param_model.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/timer.h"
#include "session/device_session.h"
#include "shell/frame_progress.h"
#include "shell/window_shell.h"
#include "ui/edit_history.h"
#include "ui/form_pictures.h"
#include "ui/numeric_field.h"

namespace audiodsp {

// The controls the layout creates, by their names on the form.
struct FormControls {
  // regions
  GroupBox* GroupBox1;    // channel panel
  GroupBox* GroupBox2;    // device bar
  GroupBox* GroupBox3;    // side buttons
  GroupBox* RzGroupBox1;  // ProgressBox "Please wait,doing data exchange."
  ProgressBar* RzProgressBar1;
  GroupBox* RzGroupBox2;  // search result box
  GroupBox* RzGroupBox3;  // "Checking available device ID"
  ProgressBar* RzProgressBar2;
  GroupBox* RzGroupBox4;   // presets
  GroupBox* RzGroupBox5;   // gain pop-up
  GroupBox* RzGroupBox6;   // delay pop-up
  GroupBox* RzGroupBox7;   // limiter pop-up
  GroupBox* RzGroupBox8;   // EQ/HPF/LPF panel
  GroupBox* RzGroupBox13;  // temperature panel
  GroupBox* RzGroupBox16;  // initial data box
  GroupBox* RzGroupBox35;  // crossover group inside the EQ panel
  GroupBox* RzGroupBox36;  // EQ table inside the EQ panel
  Panel* GraphPanel;       // double-buffered panel that holds Image5
  Image* Image5;           // the response graph
  Panel* FaderPanel;       // double-buffered panel that holds Image2
  Image* Image2;           // the gain fader
  // device bar
  ComboBox* RzComboBox1;  // port list
  ComboBox* RzComboBox6;  // device list
  ComboBox* RzComboBox7;  // hidden: port check while disconnected
  ComboBox* RzComboBox8;  // hidden: port check while connected
  Label* RzLabel10;       // "Device ID:"
  GroupBox* RzGroupBox9;
  GroupBox* RzGroupBox10;
  GroupBox* RzGroupBox15;  // "Set device id :"
  Button* Button3;         // connect/disconnect
  Image* Image15;          // connection lamp
  // side buttons: status box readouts
  Label* RzLabel29;  // temperature, beside "Temp:"
  Label* RzLabel32;  // attenuation, beside "Attenuation dB :"
  // channel panel rows
  Button* RzButton4;
  Button* RzButton5;
  Button* RzButton6;  // Main EQ, Main delay, Main polarity
  TrackBar* TrackBar1;
  Label* Label1;  // master volume and its level
  Button* RzButton46;
  Button* RzButton45;
  Button* RzButton41;
  Button* RzButton43;
  Button* RzButton44;
  Button* RzButton1;
  Button* RzButton11;  // High row, "Temp set"
  Button* RzButton52;
  Button* RzButton51;
  Button* RzButton47;
  Button* RzButton49;
  Button* RzButton50;
  Button* RzButton2;
  Button* RzButton7;  // Mid row, "BTL Mode"
  Button* RzButton58;
  Button* RzButton57;
  Button* RzButton53;
  Button* RzButton55;
  Button* RzButton56;
  Button* RzButton3;
  Button* RzButton98;  // Low row, "recoup"
  Image* Image12;
  Image* Image38;
  Image* Image1;
  Image* Image4;  // row icons Main, High, Mid, Low
  Image* Image16;
  Image* Image6;
  Image* Image7;
  Image* Image8;  // row lines
  // panel titles
  Label* RzLabel19;  // "High--EQ"
  Label* RzLabel18;  // "High--H/LPF"
  Label* RzLabel5;   // limiter title
  Label* RzLabel4;   // delay title
  Label* RzLabel2;   // gain title
  // close glyphs
  SpeedButton* SpeedButton22;
  SpeedButton* SpeedButton17;
  SpeedButton* SpeedButton18;
  SpeedButton* SpeedButton21;
  SpeedButton* SpeedButton4;
  SpeedButton* SpeedButton1;
  // menus and status bar
  MenuItem* FileMenu;
  MenuItem* Open1;    // "Open group file…"
  MenuItem* Save1;    // "Save group file"
  MenuItem* SaveAs1;  // "Save group file as…"
  MenuItem* Send1;    // "Send to device"
  MenuItem* Exit1;
  MenuItem* EditMenu;
  MenuItem* Undo1;
  MenuItem* Redo1;
  MenuItem* StoreA1;  // "Store as A"
  MenuItem* AB1;      // "A/B"
  MenuItem* HelpMenu;
  MenuItem* BTL1;
  MenuItem* N9;
  StatusBar* StatusBar1;
  // the BTL picture dialog
  Image* TForm4Image;

  // The named sets of regions the window shows, hides, locks and frees together.
  using Regions = std::vector<Control*>;
  // Hidden until the start-up search is done; locked while a search runs.
  Regions mainRegions() const { return {GroupBox1, GroupBox2, GroupBox3, FileMenu, EditMenu, HelpMenu}; }
  // ExchangeLock: the main regions and the presets box.
  Regions exchangeLockRegions() const {
    return {GroupBox1, GroupBox2, GroupBox3, RzGroupBox4, FileMenu, EditMenu, HelpMenu};
  }
  // Locked while a run of queued frames moves the progress bar (EQ "flat").
  Regions frameProgressRegions() const { return {RzGroupBox8, GroupBox1, GroupBox2, GroupBox3}; }
};

// What the window is built on: the loop, the dialogs, the serial backend and the source of port names.
struct FormEnvironment {
  EventLoop& loop;
  Dialogs& dialogs;
  SerialDevice& device;  // the default backend (termios); other paths may be routed on `link`
  PortSource& ports;
  const TextRenderer* text = nullptr;  // font for the canvases; the built-in one when null
};

class MainForm final : public WindowShell {
 public:
  explicit MainForm(FormEnvironment env);
  ~MainForm();
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  EventLoop& loop;
  Dialogs& dialogs;
  PortSource& ports;

  Form form{"TForm1", "Audio "};
  Form btlForm{"TForm4", "BTL Mode"};  // the "About BTL" picture dialog

  // ---- the link, its send chain and reply dispatcher, and the target device
  DeviceSession session;

  // ---- model
  ParamModel model;
  SystemBlock systemBlock;
  ParamFrames frames;
  ResponseGraph graph;
  FormPictures pictures;
  FrameProgress frameProgress;
  bool sliderGuard = false;     // SliderGuard: the master volume slider is being set from code
  int currentBandSlot = 0;      // CurrentBandSlot
  FieldSnapshot fieldSnapshot;  // PrevText and SnapshotArmed of every committing numeric field
  // The editors' group byte for byte as a device would hold it: the group applied last, with every
  // block an edit has written since put over it as its frame writes it.
  GroupImage groupImage{};
  // The window's undo and redo; a part that makes several changes as one action groups them in one step.
  EditHistory history;

  // ---- selection (channel panel)
  int currentOutput = -1;       // CurrentOutput
  int currentPanel = kNoPanel;  // CurrentPanel
  bool keepGraphPanel = false;  // KeepGraphPanel

  // ---- operations shared by the parts
  // Close current panel; callers that are not a selection clear keepGraphPanel first.
  void closeCurrentPanel();
  // The common frame of every selection handler: output o, panel p.
  void select(int output, int panel);
  // Puts into words what the mute, polarity, recoup and BTL buttons show by colour or sign, from the
  // model, for screen readers (in form_descriptions.cpp).
  void describeStates();
  // The editors' group as the hex text of the current-group reply the target device would send for it.
  std::string groupFrameText() const;
  // The controls that always show model values, and every curve and marker, from the model; the open
  // panel, if any, is loaded again. For changes made to the model behind the editors' back (undo).
  void showModel();
  // The BTL presentation for the model's BtlMode, without closing the open panel.
  void showBtlPresentation(bool on);
  // ---- the window as the device exchanges see it
  // ExchangeLock: GroupBox1, GroupBox2, GroupBox3, RzGroupBox4 and the menus.
  void setExchangeLock(bool locked) override;
  // ProgressBox: RzGroupBox1 with RzProgressBar1 at the given place.
  void showProgressBox(BoxPlace place, int percent) override;
  void hideProgressBox() override;
  void setProgress(int percent) override;
  // Close current panel, the graph panel with it.
  void closePanel() override;
  int openPanel() const override { return currentPanel; }
  void setOpenPanel(int panel) override { currentPanel = panel; }
  // ApplyImage: a group frame text becomes the editor's state, through the session, which tells
  // everyone listening.
  void applyImage(const std::string& text) { session.applyGroup(text); }
  // The connect/disconnect command (Button3Click); the connection control installs it.
  void connectCommand() override;
  // The message-processing wait.
  void waitProcessingMessages(uint32_t ms) { loop.wait(ms); }
  // Background paint, the output's total curve and its markers on Image5.
  void redrawOutput(int output);
  // Where a band's marker stands before any image is read.
  static Point startMarker(int band);
  // The selection button of (output, panel), or null.
  Button* panelButton(int output, int panel) const;

  // What the parts plug into the shell.
  struct PanelLoaders {
    std::function<void(int output)> eqRows;                 // the six EQ rows show the output's bands
    std::function<void(int output)> crossover;              // HPF/LPF fields and slope lists of the output
    std::function<void(int panel, int output)> levelPanel;  // limiter, delay or gain panel load
  } panelLoaders;
  struct Commands {
    std::function<void()> connect;  // Button3Click
  } commands;
  bool portOpen() const { return session.portOpen(); }

  // ---- the parts
  std::vector<std::unique_ptr<FormPart>> parts;
  // The part of type T, or null when the window has none.
  template <class T>
  T* part() const {
    for (const auto& p : parts)
      if (T* t = dynamic_cast<T*>(p.get())) return t;
    return nullptr;
  }

  // ---- timers of the window itself
  Timer Timer13;  // connection lamp, 1000 ms

  // ---- controls of the layout (the named controls several parts use)
  FormControls c{};

  // Shorthand for the form's controls by name.
  template <class T>
  T& get(const std::string& name) const {
    return form.get<T>(name);
  }

 private:
  void formCreate();
  void constructParts();  // in form_parts.cpp, the one place that knows every part
  void buildLayout();
  void describeControls();  // in form_descriptions.cpp
  void hookChannelPanel();
  void btlSwitch();
  void drawLamp();
  void showImage(const std::string& text);  // in apply_image.cpp
  void showModelValues();                   // in apply_image.cpp
  std::shared_ptr<Bitmap> faderImage;       // Image2's picture
  std::shared_ptr<Bitmap> lampImage;        // Image15's picture
  std::shared_ptr<Bitmap> midImage;         // Image1's picture
};

}  // namespace audiodsp
