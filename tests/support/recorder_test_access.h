/*
 * Static forwarders that let tests reach private members of the recorder's TForm1, grouped by the
 * window's feature areas; each returns the member or calls the method unchanged.
 */
#pragma once
// What the recorder's tests reach of the main window's private state.
#include "recorder/window/capture_area.h"
#include "recorder/window/form1.h"

namespace kestrune {

struct TForm1TestAccess {
    // frame_tick
    static FrameSource *&SampleSource(TForm1 &f) { return f.SampleSource; }
    static QByteArray *MemStream(TForm1 &f) { return f.MemStream; }
    static QTimer *WriteErrorHold(TForm1 &f) { return f.m_writeErrorHold; }
    // settings
    static QString WriteSettingsFile(TForm1 &f) { return f.WriteSettingsFile(); }
    // web_server, web_control
    static SharedWebSettings &WebSettings(TForm1 &f) { return f.WebSettings; }
    static http::HttpServer &HTTPServer1(TForm1 &f) { return f.HTTPServer1; }
    static void HTTPServer1CommandGet(TForm1 &f, const http::HttpRequest &rq, http::HttpResponse &rs)
    {
        f.HTTPServer1CommandGet(rq, rs);
    }
    // Returned by reference so a test can replace the function that lists local addresses.
    static std::function<QStringList()> &LocalAddressSource(TForm1 &f) { return f.LocalAddressSource; }
    // remote_switch
    static RemoteSwitchPort &ComPort1(TForm1 &f) { return f.ComPort1; }
    static void WriteRemoteKey(TForm1 &f, const QString &key) { f.WriteRemoteKey(key); }
    static void LoadComPort1Settings(TForm1 &f, const QString &iniPath) { f.LoadComPort1Settings(iniPath); }
    static void OpenComPort1AtStart(TForm1 &f) { f.OpenComPort1AtStart(); }
    // capture_source
    static TForm1::CaptureArea &Capture(TForm1 &f) { return f.Capture(); }
    static void ProbeRenderer(TForm1 &f) { f.ProbeRenderer(); }
    static void CreateDeviceList(TForm1 &f, int sourceIndex) { f.CreateDeviceList(sourceIndex); }
    static bool CaptureGraphActive(TForm1 &f) { return f.CaptureGraphActive(); }
};

} // namespace kestrune
