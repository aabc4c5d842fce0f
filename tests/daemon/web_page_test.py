#!/usr/bin/python3
"""audiodspd's page in headless chromium, driven by selenium, against a running daemon.

  web_page_test.py URL TOKEN WORKDIR STEP...

The steps, in order, each checked before the next:
  token     the page asks for the token (the API answered 401); a wrong one is refused with the API's
            text, the right one fills the line list; after a reload the tab still has it
  temp      device 1 shows the simulator's reading, then a reading sent to the simulator on file
            descriptor 3 ("temp 3400 1") shows without a reload
  gain      device 1 opens; high.gain -3 typed on the page is stored (the wire is checked by the
            caller); 9 is refused with the API's 422 text and its range, and the field goes back
  lost      (in a new tab, after the token) the simulator closes its line (fd 3, "close"): the page
            shows the line closed, live
  presets   device 1's eight presets show; "Stage left" stored from the page as Pre4: (slot 5) shows in
            the list (the wire is checked by the caller), and its Recall makes it the last preset
  reconnect (in a new tab, after the token) asks the caller to stop the daemon (the file
            WORKDIR/stop-daemon), sees the page retry with longer and longer waits (0.5, 1, 2 s),
            asks for the daemon back (WORKDIR/start-daemon) and sees the page live and filled again
  toggles   (in a new tab, after the token) device 1's High mute, Main polarity and the master volume's
            Mute, on and off again, each shown as the device holds it (the wire is checked by the caller)
  screens   screenshots at a desktop's and a phone's width to WORKDIR/web-desktop.png and
            WORKDIR/web-phone.png
Prints "ok STEP" after each step and "FAIL: ..." for what went wrong; exits 1 on a failure."""
import json
import os
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

url, token, workdir, steps = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
failures = 0


def fail(text):
    global failures
    failures += 1
    print("FAIL: " + text, flush=True)


def api(path, method="GET", body=None):
    """The answer's status and JSON."""
    request = urllib.request.Request(url.rstrip("/") + "/api/v1" + path, method=method,
                                     data=None if body is None else json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, json.load(answer)
    except urllib.error.HTTPError as error:
        return error.code, json.load(error)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                "--window-size=1280,900", "--user-data-dir=" + os.path.join(workdir, "chromium")):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def value_of(driver, line, key, device=None):
    """The data-value of the element that shows key for the line (and device), or None if none does."""
    selector = '[data-line="%s"][data-key="%s"]' % (line, key)
    selector += '[data-id="%s"]' % device if device is not None else ":not([data-id])"
    # In one go: the page may put new elements in place of the old ones at any time.
    return driver.execute_script(
        "const e = document.querySelector(arguments[0]); return e ? e.getAttribute('data-value') : null;", selector)


def wait(driver, what, test, seconds=10):
    try:
        WebDriverWait(driver, seconds, poll_frequency=0.1,
                      ignored_exceptions=(StaleElementReferenceException,)).until(lambda d: test(d))
        return True
    except TimeoutException:
        fail(what)
        return False


def token_step(driver, line):
    driver.get(url)
    form = driver.find_element(By.ID, "token-form")
    if not wait(driver, "no token form on a 401", lambda d: form.is_displayed()):
        return False
    if driver.find_element(By.ID, "token-error").is_displayed():
        fail("the first visit shows an error: " + driver.find_element(By.ID, "token-error").text)
    field = driver.find_element(By.ID, "token-input")
    field.send_keys("not-the-token", Keys.ENTER)
    error = driver.find_element(By.ID, "token-error")
    wait(driver, "a wrong token is not refused", lambda d: error.is_displayed() and form.is_displayed())
    if error.text != "wrong token":
        fail("the wrong token's text: " + repr(error.text))
    field.send_keys(token, Keys.ENTER)
    if not wait(driver, "the line list did not fill", lambda d: value_of(d, line, "open") == "true"):
        return False
    if form.is_displayed():
        fail("the token form stays after the right token")
    link = driver.find_element(By.ID, "link")
    wait(driver, "the link state is not live: " + link.text, lambda d: link.get_attribute("data-state") == "live")
    driver.refresh()
    wait(driver, "after a reload the tab lost the token", lambda d: value_of(d, line, "open") == "true")
    if driver.find_element(By.ID, "token-form").is_displayed():
        fail("the token form is asked again after a reload")
    return True


def temp_step(driver, line):
    # The reading the simulator starts with, 3219, is 32 °C; 3400 is 30 °C.
    if not wait(driver, "device 1 did not show 32 °C, it shows %r" % value_of(driver, line, "temperature", 1),
                lambda d: value_of(d, line, "temperature", 1) == "32 °C"):
        print("GET /devices: %r" % (api("/devices"),), flush=True)
        print("the page's devices: %r" % driver.execute_script(
            "return [...document.querySelectorAll('.device')].map(e => e.outerHTML.length + ' ' + e.dataset.id);"))
        return False
    driver.execute_script("window.notReloaded = true;")
    os.write(3, b"temp 3400 1\n")
    ok = wait(driver, "the new temperature did not show, it shows %r" % value_of(driver, line, "temperature", 1),
              lambda d: value_of(d, line, "temperature", 1) == "30 °C")
    if not driver.execute_script("return window.notReloaded === true;"):
        fail("the page was reloaded")
    return ok


def click(driver, selector):
    """Clicks what the selector finds, found again if the page put a new one in its place meanwhile."""
    for _ in range(20):
        try:
            driver.find_element(By.CSS_SELECTOR, selector).click()
            return
        except StaleElementReferenceException:
            time.sleep(0.1)
    fail("could not click " + selector)


def retype(field, text):
    """As a user does: into the field, all of it selected, the new text, Enter."""
    field.click()
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(text, Keys.ENTER)


def gain_step(driver, line):
    click(driver, '.device[data-line="%s"][data-id="1"] .device-row' % line)
    gain = '[data-line="%s"][data-id="1"][data-key="high.gain"]' % line
    if not wait(driver, "the device's high.gain did not show",
                lambda d: d.find_element(By.CSS_SELECTOR, gain).get_attribute("data-value") not in (None, "null")):
        return False
    field = driver.find_element(By.CSS_SELECTOR, gain)
    retype(field, "-3")
    if not wait(driver, "high.gain did not become -3: %r" % field.get_attribute("data-value"),
                lambda d: field.get_attribute("data-value") == "-3"):
        return False
    device = "/devices/%s/1" % urllib.parse.quote(line, safe="")
    if api(device)[1]["values"]["high.gain"] != -3:
        fail("the daemon does not hold high.gain -3")
    print("wire high.gain -3", flush=True)  # the caller checks the frame now
    retype(field, "9")
    message = driver.find_element(By.CSS_SELECTOR, '.device[data-line="%s"][data-id="1"] .message' % line)
    status, refusal = api(device, "PATCH", {"high.gain": 9})  # what the API says to the same
    if status != 422 or refusal.get("min") != -20 or refusal.get("max") != 5:
        fail("PATCH high.gain 9: %d %r" % (status, refusal))
    if wait(driver, "no error shown for high.gain 9", lambda d: message.is_displayed()):
        if message.text != "HTTP 422: " + refusal.get("error", ""):
            fail("the 422 shown: %r, the API's: %r" % (message.text, refusal))
    wait(driver, "the field did not go back to -3.0: %r" % field.get_attribute("value"),
         lambda d: field.get_attribute("value") == "-3.0")
    return True


def log_in(driver, line):
    """A new tab: the token typed in, the lines shown."""
    driver.get(url)
    field = driver.find_element(By.ID, "token-input")
    if not wait(driver, "no token form in a new tab", lambda d: field.is_displayed()):
        return False
    field.send_keys(token, Keys.ENTER)
    return wait(driver, "the line list did not fill", lambda d: value_of(d, line, "open") == "true")


# Each button, and the value the device holds after its click.
TOGGLES = [("high.mute", "true"), ("main.polarity", "-"), ("main.volume.mute", "true"), ("main.volume.mute", "false")]


def toggles_step(driver, line):
    if not log_in(driver, line):
        return False
    click(driver, '.device[data-line="%s"][data-id="1"] .device-row' % line)
    for key, after in TOGGLES:
        button = '[data-line="%s"][data-id="1"][data-key="%s"]' % (line, key)
        if not wait(driver, "%s did not show" % key,
                    lambda d: d.find_element(By.CSS_SELECTOR, button).get_attribute("data-value") not in (None, "null")):
            return False
        click(driver, button)
        if not wait(driver, "%s did not become %s: %r" % (key, after, value_of(driver, line, key, 1)),
                    lambda d: value_of(d, line, key, 1) == after):
            return False
        pressed = driver.find_element(By.CSS_SELECTOR, button).get_attribute("aria-pressed")
        if pressed != ("true" if after in ("true", "-") else "false"):
            fail("%s %s shows pressed=%s" % (key, after, pressed))
    # Out of Mute the volume goes back to where its slider stood: 0.0 dB.
    if value_of(driver, line, "main.volume", 1) != "0":
        fail("the volume after Mute off: %r" % value_of(driver, line, "main.volume", 1))
    return True


def reconnect_step(driver, line):
    if not log_in(driver, line):
        return False
    link = driver.find_element(By.ID, "link")
    if not wait(driver, "not live: " + link.text, lambda d: link.get_attribute("data-state") == "live"):
        return False
    driver.execute_script("window.notReloaded = true;")
    open(os.path.join(workdir, "stop-daemon"), "w").close()
    seen = []

    def note(d):
        text = link.text if link.get_attribute("data-state") == "lost" else ""
        if text and (not seen or seen[-1] != text):
            seen.append(text)
        return text == "Reconnecting in 2 s"

    if not wait(driver, "the page did not wait 2 s between its retries: %r" % seen, note, seconds=30):
        return False
    want = ["Reconnecting in 0.5 s", "Reconnecting in 1 s", "Reconnecting in 2 s"]
    if seen != want:
        fail("the retries: %r, not %r" % (seen, want))
    open(os.path.join(workdir, "start-daemon"), "w").close()
    if not wait(driver, "not live again: " + link.text, lambda d: link.get_attribute("data-state") == "live",
                seconds=30):
        return False
    if not driver.execute_script("return window.notReloaded === true;"):
        fail("the page was reloaded")
    return wait(driver, "device 1 is not back: %r" % value_of(driver, line, "online", 1),
                lambda d: value_of(d, line, "online", 1) == "true" and value_of(d, line, "open") == "true")


def lost_step(driver, line):
    if value_of(driver, line, "open") != "true" and not log_in(driver, line):
        return False
    os.write(3, b"close\n")
    return wait(driver, "the closed line shows %r" % value_of(driver, line, "open"),
                lambda d: value_of(d, line, "open") == "false")


def presets_step(driver, line):
    device = '.device[data-line="%s"][data-id="1"]' % line
    if not wait(driver, "device 1's presets did not show",
                lambda d: all(value_of(d, line, "preset.%d" % n, 1) is not None for n in range(1, 9))):
        return False
    form = driver.find_element(By.CSS_SELECTOR, device + " form.store")
    Select(form.find_element(By.NAME, "slot")).select_by_visible_text("Pre4:")
    retype(form.find_element(By.NAME, "name"), "Stage left")
    if not wait(driver, "the stored name did not show: %r" % value_of(driver, line, "preset.5", 1),
                lambda d: value_of(d, line, "preset.5", 1) == "Stage left"):
        return False
    message = driver.find_element(By.CSS_SELECTOR, device + " .message")
    if not wait(driver, "the store was not confirmed: %r" % message.text,
                lambda d: message.text == "Stored as Pre4: Stage left."):
        return False
    print("wire preset 5 Stage left", flush=True)
    click(driver, device + ' .preset-list li[data-slot="5"] button')
    return wait(driver, "the recalled preset is not the last one: %r" % value_of(driver, line, "last_preset", 1),
                lambda d: value_of(d, line, "last_preset", 1) == "5", seconds=15)


def screens_step(driver, line):
    driver.set_window_size(1280, 1000)
    driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
    time.sleep(0.3)
    driver.save_screenshot(os.path.join(workdir, "web-desktop.png"))
    driver.set_window_size(390, 844)
    driver.execute_script("window.scrollTo(0, 0);")
    time.sleep(0.3)
    width = driver.execute_script("return document.documentElement.scrollWidth;")
    if width > 390:
        fail("at a phone's width the page is %d px wide" % width)
    driver.save_screenshot(os.path.join(workdir, "web-phone.png"))
    return True


def main():
    line = api("/lines")[1][0]["name"]
    driver = browser()
    try:
        for step in steps:
            if not globals()[step + "_step"](driver, line):
                break
            print("ok " + step, flush=True)
    finally:
        logs = driver.get_log("browser")
        for entry in logs:
            if entry.get("level") == "SEVERE":
                print("browser: " + entry["message"], flush=True)
                # The refusals the steps ask for are logged too; an error of the page's own is a fault.
                if "Uncaught" in entry["message"]:
                    fail("the page's script failed: " + entry["message"])
        driver.quit()
    sys.exit(1 if failures else 0)


main()
