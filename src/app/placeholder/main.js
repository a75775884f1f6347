// Until the real front end is built, show that the bridge answers. A module
// script, so that module loading from the window's asset scheme is exercised.
const show = (text) => { document.getElementById('answer').textContent = text; };
if (window.ovBridge) {
  window.ovBridge.invoke('app_version', {}).then(show, (err) => show('오류: ' + err));
} else {
  show('브리지 없음');
}
