// HtmlView: shows a text, written in HTML or plain, over a dialog control.
//
// The view lays a child window of class "VakHtmlClassName" over the control
// and embeds the system's web browser control in it, fed with a document
// built in memory from the text (ui/html_text.h). Where the browser cannot
// be used (no browser, a missing interface, no document within 10 seconds)
// the control itself shows a plain-text rendering of the text instead.
// There are two views for the run, the start dialog's and the licence
// dialog's, kept in SfxState.
//
// Windows and COM interfaces are kept as opaque pointers so that portable
// code can hold a view without Windows headers.
#pragma once
#include <stdint.h>

struct HostSite;

struct HtmlView {
  void* instance;          // HINSTANCE that registers the window class
  void* window;            // the host window, or null
  HostSite* site;          // the host window's site object, or null
  void* browser;           // the browser's IWebBrowser2, or null
  const char* text;        // the text being shown, only during ShowHtmlText
  uint8_t oleInitialized;  // this view has called OleInitialize
  uint8_t loaded;          // the document was loaded into the browser
};

// Shows text over the dialog control (an HWND), replacing what the view
// showed before. The text is copied; the caller keeps it.
void ShowHtmlText(HtmlView* view, void* instance, void* control, const char* text);

// Destroys the view's window, if any.
void HideHtmlText(HtmlView* view);

// Ends the view: undoes its OleInitialize.
void ReleaseHtmlView(HtmlView* view);
